// Process basics: current directory, command line, message box, pause.
#pragma once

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
