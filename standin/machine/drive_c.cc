#include "standin/machine/drive_c.h"

#include <filesystem>
#include <span>
#include <vector>
#include <system_error>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/database/database_failure.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// A special folder below drive C; "<user>" is the profile name.
struct SpecialFolder {
  int csidl;
  const char16_t* path;
};

// An English 64-bit Windows Vista, 7 or 10.
constexpr SpecialFolder kVistaFolders[] = {
    {CSIDL_DESKTOP, u"C:\\users\\<user>\\Desktop"},
    {CSIDL_PERSONAL, u"C:\\users\\<user>\\Documents"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, u"C:\\users\\Public\\Desktop"},
    {CSIDL_APPDATA, u"C:\\users\\<user>\\AppData\\Roaming"},
    {CSIDL_LOCAL_APPDATA, u"C:\\users\\<user>\\AppData\\Local"},
    {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
    {CSIDL_WINDOWS, u"C:\\Windows"},
    {CSIDL_SYSTEM, u"C:\\Windows\\system32"},
    {CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
    {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files\\Common Files"},
    {CSIDL_COMMON_DOCUMENTS, u"C:\\users\\Public\\Documents"},
};

// An English Windows XP: the profiles under "Documents and Settings", the
// folders shared by every user in "All Users", the system in C:\WINDOWS.
constexpr SpecialFolder kXpFolders[] = {
    {CSIDL_DESKTOP, u"C:\\Documents and Settings\\<user>\\Desktop"},
    {CSIDL_PERSONAL, u"C:\\Documents and Settings\\<user>\\My Documents"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, u"C:\\Documents and Settings\\All Users\\Desktop"},
    {CSIDL_APPDATA, u"C:\\Documents and Settings\\<user>\\Application Data"},
    {CSIDL_LOCAL_APPDATA, u"C:\\Documents and Settings\\<user>\\Local Settings\\Application Data"},
    {CSIDL_COMMON_APPDATA, u"C:\\Documents and Settings\\All Users\\Application Data"},
    {CSIDL_WINDOWS, u"C:\\WINDOWS"},
    {CSIDL_SYSTEM, u"C:\\WINDOWS\\system32"},
    {CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
    {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files\\Common Files"},
    {CSIDL_COMMON_DOCUMENTS, u"C:\\Documents and Settings\\All Users\\Documents"},
};

// What a 32-bit process on 64-bit Windows gets in their place (WOW64's
// file system redirection and its folder choice); Windows XP x64 Edition
// has them too.
constexpr SpecialFolder kVistaWow64Folders[] = {
    {CSIDL_SYSTEM, u"C:\\Windows\\SysWOW64"},
    {CSIDL_PROGRAM_FILES, u"C:\\Program Files (x86)"},
    {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files (x86)\\Common Files"},
};
constexpr SpecialFolder kXpWow64Folders[] = {
    {CSIDL_SYSTEM, u"C:\\WINDOWS\\SysWOW64"},
    {CSIDL_PROGRAM_FILES, u"C:\\Program Files (x86)"},
    {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files (x86)\\Common Files"},
};

template <std::size_t N>
const char16_t* Find(const SpecialFolder (&folders)[N], int csidl) {
  for (const SpecialFolder& folder : folders) {
    if (folder.csidl == csidl) return folder.path;
  }
  return nullptr;
}

std::u16string WithUser(const char16_t* path, const std::string& user) {
  std::u16string text = path;
  const std::size_t mark = text.find(u"<user>");
  if (mark != std::u16string::npos) text.replace(mark, 6, Utf8ToUtf16(user));
  return text;
}

// The path below drive C, with '/' for '\': "C:\Users\x" is "Users/x".
std::string BelowDriveC(const std::u16string& path) {
  std::string relative = Utf16ToUtf8(std::u16string_view(path).substr(3));
  for (char& unit : relative) {
    if (unit == '\\') unit = '/';
  }
  return relative;
}

}  // namespace

std::string DriveCIn(const std::string& folder) { return (fs::path(folder) / "drive_c").string(); }

std::u16string SpecialFolderPath(int csidl, const MachineSettings& settings,
                                 const std::string& user) {
  const bool xp = HasXpFolders(settings);
  const char16_t* path = nullptr;
  if (settings.wow64) path = xp ? Find(kXpWow64Folders, csidl) : Find(kVistaWow64Folders, csidl);
  if (!path) path = xp ? Find(kXpFolders, csidl) : Find(kVistaFolders, csidl);
  return path ? WithUser(path, user) : std::u16string();
}

void LayOutDriveC(const std::string& folder, const MachineSettings& settings,
                  const std::string& user) {
  const fs::path driveC = DriveCIn(folder);
  const bool xp = HasXpFolders(settings);
  std::vector<std::u16string> folders;
  for (const SpecialFolder& special : xp ? std::span(kXpFolders) : std::span(kVistaFolders)) {
    folders.push_back(WithUser(special.path, user));
  }
  for (const SpecialFolder& special :
       xp ? std::span(kXpWow64Folders) : std::span(kVistaWow64Folders)) {
    folders.push_back(WithUser(special.path, user));
  }
  for (const std::u16string& path : folders) {
    const std::string relative = BelowDriveC(path);
    std::error_code error;
    fs::create_directories(driveC / relative, error);
    if (error) {
      FailMachineSetup("cannot create drive C folder " + relative + ": " + error.message());
    }
  }
}

}  // namespace standin
