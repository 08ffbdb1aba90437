// Where SHGetFolderPathW puts the folders the system asks for, as on Windows 7:
// one row per CSIDL, letter case included.  The conformance program checks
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
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr Case kFolders[] = {
    {CSIDL_COMMON_APPDATA, false, W("C:\\ProgramData")},
    {CSIDL_LOCAL_APPDATA, true, W("AppData\\Local")},
    {CSIDL_APPDATA, true, W("AppData\\Roaming")},
    {CSIDL_DESKTOP, true, W("Desktop")},
    {CSIDL_PERSONAL, true, W("Documents")},
    {CSIDL_COMMON_DESKTOPDIRECTORY, false, W("C:\\users\\Public\\Desktop")},
    {CSIDL_COMMON_DOCUMENTS, false, W("C:\\users\\Public\\Documents")},
    {CSIDL_PROGRAM_FILES, false, W("C:\\Program Files")},
    {CSIDL_PROGRAM_FILES_COMMON, false, W("C:\\Program Files\\Common Files")},
    {CSIDL_WINDOWS, false, W("C:\\Windows"), "names its own folder in small letters, C:\\windows"},
    {CSIDL_SYSTEM, false, W("C:\\Windows\\system32"),
     "names its own folder in small letters, C:\\windows\\system32"},
};

// A CSIDL no Windows knows: E_INVALIDARG.
inline constexpr int kUnknown = 0x99;

}  // namespace special_folders_cases
