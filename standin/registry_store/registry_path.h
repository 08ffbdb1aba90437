// Registry key paths: the predefined roots and their names, and "A\B\C"
// below a key read by one parser in the two forms the registry takes: the
// API's, which forgives stray backslashes, and the store's, which takes
// single backslashes between names only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace standin {

enum class RegistryRoot { kLocalMachine, kCurrentUser, kClassesRoot, kUsers };

// "HKEY_LOCAL_MACHINE" and so on, as Windows names the roots.
const char* RegistryRootName(RegistryRoot root);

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
