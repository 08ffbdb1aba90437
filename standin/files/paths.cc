#include "standin/files/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/machine/machine.h"

namespace standin {
namespace {

bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// The host folder a drive letter stands for, without a trailing slash ("" for
// the host's root).
bool DriveFolder(char16_t letter, std::string* folder) {
  switch (letter) {
    case u'C':
    case u'c':
      *folder = DriveCFolder();
      while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
      return true;
    case u'Z':
    case u'z':
      folder->clear();
      return true;
    default:
      return false;
  }
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` that `name` designates: the exact name when it exists,
// else the first (in byte order) whose UTF-16 form equals it without regard to
// case.  Empty when there is none.
std::string MatchEntry(const std::string& folder, const std::string& name) {
  const std::string directory = folder.empty() ? "/" : folder;
  if (Exists(folder + "/" + name)) return name;
  // A name without letters has no other spelling, and it does not exist: the
  // folder is not read for it (one with 100 000 entries would be, per name).
  if (std::none_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c & 0x80) != 0;
      })) {
    return {};
  }
  DIR* stream = opendir(directory.c_str());
  if (!stream) return {};
  const std::u16string wanted = Utf8ToUtf16(name);
  std::string best;
  while (const dirent* entry = readdir(stream)) {
    const std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!EqualsIgnoreCase(Utf8ToUtf16(candidate), wanted)) continue;
    if (best.empty() || candidate < best) best = candidate;
  }
  closedir(stream);
  return best;
}

}  // namespace

bool WindowsToHostPath(std::u16string_view windowsPath, std::string* hostPath) {
  if (windowsPath.size() < 3 || windowsPath[1] != u':' || !IsSeparator(windowsPath[2])) {
    return false;
  }
  if (windowsPath.find(u'\0') != std::u16string_view::npos) return false;
  std::string host;
  if (!DriveFolder(windowsPath[0], &host)) return false;

  // Components, with "." and ".." worked out before anything is looked up.
  std::vector<std::u16string_view> components;
  std::size_t start = 3;
  while (start <= windowsPath.size()) {
    std::size_t end = start;
    while (end < windowsPath.size() && !IsSeparator(windowsPath[end])) ++end;
    const std::u16string_view component = windowsPath.substr(start, end - start);
    if (component == u"..") {
      if (components.empty()) return false;
      components.pop_back();
    } else if (!component.empty() && component != u".") {
      components.push_back(component);
    }
    start = end + 1;
  }

  bool present = true;  // the folder built so far exists
  for (const std::u16string_view component : components) {
    const std::string name = Utf16ToUtf8(component);
    std::string matched;
    if (present) matched = MatchEntry(host, name);
    present = !matched.empty();
    host += '/';
    host += present ? matched : name;
  }
  *hostPath = host.empty() ? "/" : host;
  return true;
}

std::u16string HostToWindowsPath(std::string_view hostPath) {
  std::string path(hostPath);
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');

  // Below drive C, as named or as the host resolves it.
  // The machine's folder, without creating the machine just to name a path.
  std::vector<std::string> driveC;
  std::string drive = MachineFolder() + "/drive_c";
  while (drive.size() > 1 && drive.back() == '/') drive.pop_back();
  driveC.push_back(drive);
  if (char* resolved = realpath(drive.c_str(), nullptr)) {
    if (drive != resolved) driveC.push_back(resolved);
    std::free(resolved);
  }
  for (const std::string& folder : driveC) {
    if (folder.size() <= 1 || path.compare(0, folder.size(), folder) != 0) continue;
    if (path.size() != folder.size() && path[folder.size()] != '/') continue;
    std::string rest = path.substr(folder.size());
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::u16string windows = u"C:\\" + Utf8ToUtf16(rest);
    for (char16_t& unit : windows) {
      if (unit == u'/') unit = u'\\';
    }
    return windows;
  }

  std::u16string windows = u"Z:" + Utf8ToUtf16(path);
  for (char16_t& unit : windows) {
    if (unit == u'/') unit = u'\\';
  }
  return windows;
}

std::u16string CurrentWindowsDirectory() {
  std::vector<char> buffer(256);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return HostToWindowsPath(buffer.data());
}

}  // namespace standin
