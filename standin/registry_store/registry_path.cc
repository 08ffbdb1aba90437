#include "standin/registry_store/registry_path.h"

#include <algorithm>
#include <cstddef>

namespace standin {
namespace {

// Windows refuses a key name longer than this many units.
constexpr std::size_t kMaxKeyNameUnits = 255;

// The worst a key path holds, most serious first.
enum class KeyPathFault {
  kLeadingBackslash,
  kNameTooLong,
  kEmptyName,  // a run of backslashes, or one at the end
  kNone,
};

// Calls `visit` with each name of `path` in order, skipping empty ones, and
// returns the worst fault of the path.  A leading backslash ends the parse
// at once; so does an over-long name, after the names before it.  An empty
// path has no names and no fault.
template <typename Visit>
KeyPathFault ParseKeyPath(std::u16string_view path, Visit visit) {
  if (path.empty()) return KeyPathFault::kNone;
  if (path[0] == u'\\') return KeyPathFault::kLeadingBackslash;
  KeyPathFault fault = KeyPathFault::kNone;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(path.find(u'\\', start), path.size());
    const std::u16string_view name = path.substr(start, end - start);
    if (name.size() > kMaxKeyNameUnits) return KeyPathFault::kNameTooLong;
    if (name.empty()) {
      fault = KeyPathFault::kEmptyName;
    } else {
      visit(name);
    }
    if (end == path.size()) return fault;
    start = end + 1;
  }
}

}  // namespace

const char* RegistryRootName(RegistryRoot root) {
  static const char* const kNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                                       "HKEY_CLASSES_ROOT", "HKEY_USERS"};
  return kNames[static_cast<int>(root)];
}

bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* names) {
  names->clear();
  return ParseKeyPath(path, [&](std::u16string_view name) { names->push_back(name); }) ==
         KeyPathFault::kNone;
}

LONG NormaliseKeyPath(std::u16string_view path, std::u16string* normalised) {
  // A single name, the usual case, is the path as it stands.
  if (path.size() <= kMaxKeyNameUnits && path.find(u'\\') == std::u16string_view::npos) {
    normalised->assign(path);
    return ERROR_SUCCESS;
  }
  normalised->clear();
  const KeyPathFault fault = ParseKeyPath(path, [&](std::u16string_view name) {
    if (!normalised->empty()) *normalised += u'\\';
    normalised->append(name);
  });
  switch (fault) {
    case KeyPathFault::kLeadingBackslash:
      return ERROR_BAD_PATHNAME;
    case KeyPathFault::kNameTooLong:
      return ERROR_INVALID_PARAMETER;
    case KeyPathFault::kEmptyName:
    case KeyPathFault::kNone:
      break;
  }
  return ERROR_SUCCESS;
}

}  // namespace standin
