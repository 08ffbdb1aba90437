// GetFullPathNameW and the full-path rules the shell shares with it.
//
// Faults (fault_site.h): GetFullPathNameW returns 0 for kFail, with the code
// inside an armed 0x8007xxxx result or ERROR_GEN_FAILURE, and for
// kOutOfMemory, with ERROR_NOT_ENOUGH_MEMORY; kNoInterface is spent without
// effect.
#include "standin/files/full_path.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"

namespace standin {
namespace {

bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

bool HasDrive(std::u16string_view path) { return path.size() >= 2 && path[1] == u':'; }

bool StartsWithTwoSeparators(std::u16string_view path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// The device a path's final component names ("C:\x\con.txt" is the
// console), as written; empty when it names none.
std::u16string_view DeviceName(std::u16string_view path) {
  if (StartsWithTwoSeparators(path)) return {};
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i]) || (i == 1 && path[i] == u':')) start = i + 1;
  }
  std::u16string_view name = path.substr(start);
  name = name.substr(0, std::min(name.find(u'.'), name.find(u':')));
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
    if (EqualsIgnoreAsciiCase(name, device)) return name;
  }
  if (name.size() == 4 && name[3] >= u'1' && name[3] <= u'9' &&
      (EqualsIgnoreAsciiCase(name.substr(0, 3), u"COM") ||
       EqualsIgnoreAsciiCase(name.substr(0, 3), u"LPT"))) {
    return name;
  }
  return {};
}

// The path made absolute, not yet normalised.
bool Absolute(std::u16string_view path, std::u16string* absolute) {
  if (StartsWithTwoSeparators(path) ||
      (HasDrive(path) && path.size() > 2 && IsSeparator(path[2]))) {
    *absolute = path;
    return true;
  }
  const std::u16string current = CurrentDirectoryPath();
  if (current.size() < 3 || !HasDrive(current)) return false;
  if (HasDrive(path)) {
    // "X:name": from the current directory when it is on drive X, else from
    // the drive's root.
    if (AsciiUpper(path[0]) == AsciiUpper(current[0])) {
      *absolute = current + u"\\" + std::u16string(path.substr(2));
    } else {
      *absolute = std::u16string(path.substr(0, 2)) + u"\\" + std::u16string(path.substr(2));
    }
  } else if (IsSeparator(path[0])) {
    *absolute = current.substr(0, 2) + std::u16string(path);
  } else {
    *absolute = current + u"\\" + std::u16string(path);
  }
  return true;
}

// Splits an absolute path into the root that ".." never climbs above
// ("X:\", "\\server\share\", "\\.\") and the rest.
void SplitRoot(std::u16string_view path, std::u16string* root, std::u16string_view* rest) {
  if (!StartsWithTwoSeparators(path)) {
    *root = std::u16string(path.substr(0, 2)) + u"\\";
    *rest = path.substr(3);
    return;
  }
  if (path.size() >= 3 && (path[2] == u'.' || path[2] == u'?') &&
      (path.size() == 3 || IsSeparator(path[3]))) {
    *root = std::u16string(u"\\\\") + path[2] + u"\\";
    *rest = path.substr(std::min<std::size_t>(4, path.size()));
    return;
  }
  // \\server\share: the server name, then the share name.
  *root = u"\\\\";
  std::size_t at = 2;
  for (int part = 0; part < 2 && at <= path.size(); ++part) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    *root += path.substr(at, end - at);
    if (end == path.size()) {
      at = end;
      break;
    }
    *root += u'\\';
    at = end + 1;
  }
  *rest = path.substr(std::min(at, path.size()));
}

}  // namespace

std::u16string CurrentDirectoryPath() {
  std::vector<char> buffer(256);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return HostToWindowsPath(buffer.data());
}

bool FullPathName(std::u16string_view path, std::u16string* full, std::size_t* finalComponent) {
  *finalComponent = std::u16string::npos;
  if (path.empty()) return false;
  const std::u16string_view device = DeviceName(path);
  if (!device.empty()) {
    *full = u"\\\\.\\" + std::u16string(device);
    return true;
  }

  std::u16string absolute;
  if (!Absolute(path, &absolute)) return false;
  std::u16string root;
  std::u16string_view rest;
  SplitRoot(absolute, &root, &rest);

  // Components: "." goes, ".." takes the one before it with it, and a name
  // before a separator loses one trailing dot.
  std::vector<std::u16string_view> kept;
  const bool trailingSeparator = !rest.empty() && IsSeparator(rest.back());
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::u16string_view component = rest.substr(start, end - start);
    const bool last = end >= rest.size();
    start = end + 1;
    if (component.empty() || component == u".") continue;
    if (component == u"..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    if (!last && component.back() == u'.') component.remove_suffix(1);
    kept.push_back(component);
  }

  std::u16string result = root;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += u'\\';
    result += kept[i];
  }
  if (trailingSeparator && !kept.empty()) result += u'\\';
  // Trailing dots and spaces of the final name are dropped.
  while (result.size() > root.size() && (result.back() == u'.' || result.back() == u' ')) {
    result.pop_back();
  }

  if (!result.empty() && result.back() != u'\\') {
    const std::size_t separator = result.rfind(u'\\');
    // "\\server" alone has no final name: its backslashes are the prefix.
    if (separator != std::u16string::npos && separator >= 2) *finalComponent = separator + 1;
  }
  *full = std::move(result);
  return true;
}

}  // namespace standin

namespace {

constexpr std::size_t kMaxFullPath = 32767;  // the longest path Windows forms

}  // namespace

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                       LPWSTR* lpFilePart) {
  DWORD result = 0;
  bool filled = false;
  std::u16string full;
  std::size_t finalComponent = std::u16string::npos;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("GetFullPathNameW")) {
    SetLastError(*fault);
  } else if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else if (!standin::FullPathName(standin::WideView(lpFileName), &full, &finalComponent)) {
    SetLastError(lpFileName[0] ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
  } else if (full.size() > kMaxFullPath) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
  } else if (lpBuffer && nBufferLength > full.size()) {
    std::copy(full.begin(), full.end(), lpBuffer);
    lpBuffer[full.size()] = 0;
    if (lpFilePart) {
      *lpFilePart = finalComponent == std::u16string::npos ? nullptr : lpBuffer + finalComponent;
    }
    result = static_cast<DWORD>(full.size());
    filled = true;
  } else {
    // Too small: the size needed with the terminator; the buffer is left.
    if (lpFilePart) *lpFilePart = nullptr;
    result = static_cast<DWORD>(full.size() + 1);
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall(
        "GetFullPathNameW",
        standin::TraceText(lpFileName) + ", " + std::to_string(nBufferLength) + ", " +
            standin::TracePointer(lpBuffer),
        std::to_string(result) + (filled ? " " + standin::TraceText(lpBuffer) : std::string()));
  }
  return result;
}
