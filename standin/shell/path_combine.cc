// PathCombineW: a folder and a file name joined, then "." and ".." removed,
// as the shell's path utilities do it.  Only the backslash separates here.
//
// Faults (fault_site.h): PathCombineW returns NULL with an empty destination
// for kFail and kOutOfMemory; kNoInterface is spent without effect.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"

namespace {

constexpr std::size_t kMaxLength = MAX_PATH - 1;  // units before the terminator

bool IsDoubleDot(std::u16string_view segment) { return segment == u".."; }

bool HasDrive(std::u16string_view path) { return path.size() >= 2 && path[1] == u':'; }
bool IsUncLike(std::u16string_view path) {
  return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

// A file part that stands alone: "X:..." or "\\...".
bool IsFullPath(std::u16string_view path) { return HasDrive(path) || IsUncLike(path); }

// The root of a folder, for a file part that starts with one backslash:
// "X:\" or "X:" for a drive, "\\server\share" for a network path, "\" for a
// rooted path, nothing for a relative one.
std::u16string_view RootOf(std::u16string_view path) {
  if (HasDrive(path)) return path.substr(0, path.size() > 2 && path[2] == u'\\' ? 3 : 2);
  if (IsUncLike(path)) {
    std::size_t end = path.find(u'\\', 2);
    if (end != std::u16string_view::npos) end = path.find(u'\\', end + 1);
    return path.substr(0, end);
  }
  if (!path.empty() && path[0] == u'\\') return path.substr(0, 1);
  return {};
}

// Removes "." and ".." components.  The root ("X:\", "\", or "\\" with the
// server name after it) is never climbed above; a "." is dropped unless it is
// the last component; a path without a root that climbs back over its first
// component starts again at "\".  An empty result is "\".
std::u16string Canonicalize(std::u16string_view path) {
  std::u16string root;
  std::u16string_view rest = path;
  bool rooted = false;
  bool network = false;
  if (IsUncLike(path)) {
    root = u"\\\\";
    rest = path.substr(2);
    rooted = network = true;
  } else if (HasDrive(path)) {
    root = path.substr(0, 2);
    rest = path.substr(2);
    if (!rest.empty() && rest[0] == u'\\') {
      root += u'\\';
      rest = rest.substr(1);
      rooted = true;
    }
  } else if (!path.empty() && path[0] == u'\\') {
    root = u"\\";
    rest = path.substr(1);
    rooted = true;
  }

  std::vector<std::u16string_view> kept;
  if (!rest.empty() || root.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t end = rest.find(u'\\', start);
      const bool last = end == std::u16string_view::npos;
      const std::u16string_view segment =
          rest.substr(start, last ? std::u16string_view::npos : end - start);
      if (segment == u"." && !last) {
        // dropped
      } else if (IsDoubleDot(segment)) {
        // A network path's server name stays.
        const std::size_t floor = network ? 1 : 0;
        if (kept.size() > floor) {
          kept.pop_back();
          if (kept.empty() && !rooted) {
            root = u"\\";
            rooted = true;
          }
        } else if (!rooted && kept.empty()) {
          kept.push_back(segment);
        }
      } else {
        kept.push_back(segment);
      }
      if (last) break;
      start = end + 1;
    }
  }

  std::u16string result = root;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += u'\\';
    result += kept[i];
  }
  if (result.size() == 2 && result[1] == u':') result += u'\\';  // a bare drive
  if (result.empty()) result = u"\\";
  return result;
}

// The joined text before canonicalizing, or false when it would not fit.
bool Join(std::u16string_view directory, std::u16string_view file, std::u16string* joined) {
  const auto cut = [](std::u16string_view text) {
    return std::u16string(text.substr(0, kMaxLength));
  };
  if (file.empty()) {
    *joined = cut(directory);
    return true;
  }
  if (directory.empty() || IsFullPath(file)) {
    *joined = cut(file);
    return true;
  }
  std::u16string_view head = directory;
  if (file[0] == u'\\') {
    head = RootOf(directory);
    file.remove_prefix(1);
  }
  std::u16string text(head);
  if (!text.empty() && text.back() != u'\\') text += u'\\';
  text += file;
  if (text.size() > kMaxLength) return false;
  *joined = std::move(text);
  return true;
}

}  // namespace

LPWSTR PathCombineW(LPWSTR destination, LPCWSTR directory, LPCWSTR file) {
  LPWSTR result = nullptr;
  std::u16string joined;
  const bool faulted = standin::TakeWin32Fault("PathCombineW").has_value();
  if (destination && !faulted && (directory || file) &&
      Join(standin::WideView(directory), standin::WideView(file), &joined)) {
    const std::u16string canonical = Canonicalize(joined);
    if (canonical.size() <= kMaxLength) {
      std::copy(canonical.begin(), canonical.end(), destination);
      destination[canonical.size()] = 0;
      result = destination;
    }
  }
  if (destination && !result) destination[0] = 0;
  if (standin::TraceEnabled()) {
    standin::TraceCall("PathCombineW",
                       standin::TracePointer(destination) + ", " + standin::TraceText(directory) +
                           ", " + standin::TraceText(file),
                       result ? standin::TraceText(result) : "NULL");
  }
  return result;
}
