// Registry key paths: the predefined roots and their names, and the one
// parser of "A\B\C" below a key, in the two forms the registry takes it:
// the API's, which forgives stray backslashes, and the store's, which
// takes single backslashes between names only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace standin {

enum class RegistryRoot { kLocalMachine, kCurrentUser, kClassesRoot, kUsers };

// "HKEY_LOCAL_MACHINE" and so on, as Windows names the roots.
const char* RegistryRootName(RegistryRoot root);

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

// The store's form: the names of "A\B\C"; false, for a malformed path,
// when a name is empty or over the limit.  An empty path names the key
// itself.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* names);

// The API's form: the path with no leading backslash (ERROR_BAD_PATHNAME),
// runs of backslashes taken as one and a trailing one ignored, no name over
// the limit (ERROR_INVALID_PARAMETER), written to `normalised` in the
// store's form.
LONG NormaliseKeyPath(std::u16string_view path, std::u16string* normalised);

}  // namespace standin
