#include "standin/files/file_path.h"

#include <algorithm>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/full_path.h"
#include "standin/files/paths.h"

namespace standin {
namespace {

constexpr std::u16string_view kVerbatimPrefix = u"\\\\?\\";

bool IsDriveLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// Characters no file name may hold: control characters and < > | ? * ",
// and the colon, which Windows reserves: on NTFS it names a stream of the
// file before it, elsewhere the name is refused; the simulated drives keep
// no streams, so it is refused on them.  A "\\?\" path has no other
// separator than the backslash, so a slash in one of its names is refused
// too.
bool HasRefusedCharacter(std::u16string_view name, bool verbatim) {
  for (const char16_t unit : name) {
    if (unit < 0x20) return true;
    switch (unit) {
      case u'<':
      case u'>':
      case u'|':
      case u'?':
      case u'*':
      case u'"':
      case u':':
        return true;
      case u'/':
        if (verbatim) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

bool IsDeviceName(std::u16string_view name) {
  name = name.substr(0, std::min(name.find(u'.'), name.find(u':')));
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
    if (EqualsIgnoreAsciiCase(name, device)) return true;
  }
  return name.size() == 4 && name[3] >= u'1' && name[3] <= u'9' &&
         (EqualsIgnoreAsciiCase(name.substr(0, 3), u"COM") ||
          EqualsIgnoreAsciiCase(name.substr(0, 3), u"LPT"));
}

DWORD ResolveFilePath(std::u16string_view path, ResolvedFilePath* resolved) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  const bool verbatim = path.substr(0, kVerbatimPrefix.size()) == kVerbatimPrefix;
  std::u16string full;
  std::u16string_view drivePath;  // "X:\..."
  if (verbatim) {
    // Taken as written: no "." or ".." worked out, no dots or spaces dropped,
    // no device names, the backslash the only separator.
    full = path;
    drivePath = std::u16string_view(full).substr(kVerbatimPrefix.size());
    if (drivePath.size() < 3 || !IsDriveLetter(drivePath[0]) || drivePath[1] != u':' ||
        drivePath[2] != u'\\') {
      return EqualsIgnoreAsciiCase(drivePath.substr(0, 4), u"UNC\\") ? ERROR_BAD_NETPATH
                                                                     : ERROR_PATH_NOT_FOUND;
    }
  } else {
    std::size_t finalComponent;
    if (!FullPathName(path, &full, &finalComponent)) return ERROR_BAD_PATHNAME;
    if (full.size() >= 4 && full.substr(0, 4) == u"\\\\.\\") return ERROR_INVALID_NAME;  // a device
    if (full.size() >= 2 && full[0] == u'\\' && full[1] == u'\\') return ERROR_BAD_NETPATH;
    if (full.size() < 3 || full[1] != u':') return ERROR_BAD_PATHNAME;
    drivePath = full;
  }

  // Every name on the way: refused characters first, then devices.
  std::vector<std::u16string_view> names;
  for (std::size_t start = 3; start <= drivePath.size();) {
    std::size_t end = drivePath.find(u'\\', start);
    if (end == std::u16string_view::npos) end = drivePath.size();
    names.push_back(drivePath.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::u16string_view name = names[i];
    const bool last = i + 1 == names.size();
    if (name.empty() && !last) return verbatim ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    if (HasRefusedCharacter(name, verbatim)) return ERROR_INVALID_NAME;
  }
  if (verbatim) {
    // "." and ".." name no entry of a folder.
    for (const std::u16string_view name : names) {
      if (name == u"." || name == u"..") return ERROR_INVALID_NAME;
    }
  } else if (IsDeviceName(names.back())) {
    // Only the final name is taken for a device, as Windows takes it: a
    // folder of such a name on the way (made with "\\?\", or one of the
    // host's under Z:) is a folder like any other.
    return ERROR_INVALID_NAME;
  }

  std::string host;
  if (!WindowsToHostPath(drivePath, &host)) return ERROR_PATH_NOT_FOUND;
  resolved->full = std::move(full);
  resolved->host = std::move(host);
  return ERROR_SUCCESS;
}

}  // namespace standin
