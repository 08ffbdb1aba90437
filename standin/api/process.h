// Process basics: current directory, command line, message box, pause.
#pragma once

#include <cstdarg>

#include "standin/api/types.h"

#define MAX_PATH 260

#define MB_OK 0x00000000u
#define MB_ICONERROR 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
LPWSTR GetCommandLineW();
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
void Sleep(DWORD milliseconds);

// What the process runs on and as: the time, the Windows version, WOW64,
// administrator rights.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
#define VER_PLATFORM_WIN32_NT 2u

void GetLocalTime(SYSTEMTIME* time);
BOOL GetVersionExW(OSVERSIONINFOW* info);
HANDLE GetCurrentProcess();
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
BOOL IsUserAnAdmin();

// The languages of the machine and its user, which the resource loader's
// order follows.  One language on the simulated machine answers them all.
using LANGID = WORD;
using LCID = DWORD;
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LANGID GetThreadUILanguage();
LCID GetThreadLocale();

// The system's text for an error code.
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments);
