// Modules (PE files) and their resources.  The stand-in reads a module's
// image as data only; no module code ever runs.
#pragma once

#include "standin/api/types.h"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);

// A language ID: the primary language in the low 10 bits, the sublanguage
// above.  FindResourceExW given MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)
// takes the language FindResourceW takes (note its order of arguments:
// type before name).
#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define MAKELANGID(primary, sublanguage) \
  static_cast<WORD>((static_cast<WORD>(sublanguage) << 10) | static_cast<WORD>(primary))
#define PRIMARYLANGID(language) static_cast<WORD>(static_cast<WORD>(language) & 0x3FF)
#define SUBLANGID(language) static_cast<WORD>(static_cast<WORD>(language) >> 10)
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);
DWORD SizeofResource(HMODULE module, HRSRC resource);
