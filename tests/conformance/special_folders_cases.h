// Where SHGetFolderPathW puts the folders the system asks for, as on Windows 7:
// one row per CSIDL, letter case included, and where a 32-bit process on
// 64-bit Windows (WOW64) is given another folder, that one too.  The conformance program checks
// every row against the platform it runs on (the stand-in, or Wine).
#pragma once

#include "platform/win32.h"

namespace special_folders_cases {

// The folder of the user's profile: this, then the user's name.
inline constexpr const WCHAR* kProfiles = W("C:\\users\\");

struct Case {
  int csidl;
  bool inProfile;  // `path` is below the user's profile folder
  const WCHAR* path;
  const WCHAR* wow64Path = nullptr;  // the folder of a 32-bit process; nullptr: `path`
  const char* wine = nullptr;        // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr Case kFolders[] = {
    {CSIDL_COMMON_APPDATA, false, W("C:\\ProgramData")},
    {CSIDL_LOCAL_APPDATA, true, W("AppData\\Local")},
    {CSIDL_APPDATA, true, W("AppData\\Roaming")},
    {CSIDL_DESKTOP, true, W("Desktop")},
    {CSIDL_PERSONAL, true, W("Documents")},
    {CSIDL_COMMON_DESKTOPDIRECTORY, false, W("C:\\users\\Public\\Desktop")},
    {CSIDL_COMMON_DOCUMENTS, false, W("C:\\users\\Public\\Documents")},
    {CSIDL_PROGRAM_FILES, false, W("C:\\Program Files"), W("C:\\Program Files (x86)")},
    {CSIDL_PROGRAM_FILES_COMMON, false, W("C:\\Program Files\\Common Files"),
     W("C:\\Program Files (x86)\\Common Files")},
    {CSIDL_WINDOWS, false, W("C:\\Windows"), nullptr,
     "names its own folder in small letters, C:\\windows"},
    // Here the simulated machine and Wine part in a 32-bit process: the
    // stand-in answers SysWOW64, Wine 10 system32 (file system redirection
    // then takes a 32-bit process's system32 to SysWOW64 anyway).
    {CSIDL_SYSTEM, false, W("C:\\Windows\\system32"), W("C:\\Windows\\SysWOW64"),
     "names its own folder in small letters, C:\\windows\\system32, also in a 32-bit process"},
};

// A CSIDL no Windows knows: E_INVALIDARG.
inline constexpr int kUnknown = 0x99;

}  // namespace special_folders_cases
