#include "standin/shell/shortcut_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "standin/base/unicode.h"
#include "standin/files/host_files.h"
#include "standin/files/paths.h"

namespace standin {

std::vector<ShortcutFile> ReadShortcutFiles(std::u16string_view root) {
  namespace fs = std::filesystem;
  std::vector<ShortcutFile> files;
  std::string host;
  std::error_code error;
  if (!WindowsToHostPath(root, &host) || !fs::is_directory(host, error)) return files;
  std::vector<fs::path> paths;
  for (auto entry = fs::recursive_directory_iterator(host, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (entry->is_regular_file(error)) paths.push_back(entry->path());
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    ShortcutFile file;
    // Below the folder by construction: its path with the folder's cut
    // off (fs::relative would resolve every component of both again).
    std::string relative = path.string().substr(fs::path(host).string().size());
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    std::replace(relative.begin(), relative.end(), '/', '\\');
    file.path = std::u16string(root) + u"\\" + Utf8ToUtf16(relative);
    std::string bytes;
    file.error = ReadRegularFile(path.string(), kMaxShellLinkFile, &bytes);
    if (file.error == 0) file.isLink = ReadShellLink(bytes, &file.link);
    files.push_back(std::move(file));
  }
  return files;
}

std::string DescribeShortcutFile(const ShortcutFile& file) {
  if (file.error == EFBIG) return "    (not a shell link: larger than any)\n";
  if (file.error != 0)
    return std::string("    (cannot be read: ") + std::strerror(file.error) + ")\n";
  if (!file.isLink) return "    (not a shell link)\n";
  std::string lines = "    target             " + Utf16ToUtf8(file.link.target) + "\n";
  if (file.link.arguments) {
    lines += "    arguments          " + Utf16ToUtf8(*file.link.arguments) + "\n";
  }
  if (file.link.workingDirectory) {
    lines += "    working directory  " + Utf16ToUtf8(*file.link.workingDirectory) + "\n";
  }
  return lines;
}

}  // namespace standin
