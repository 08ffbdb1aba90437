#include "standin/registry_path.h"

namespace standin {

const char* RegistryRootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryRoot::kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case RegistryRoot::kUsers:
      return "HKEY_USERS";
  }
  return "?";
}

bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* names) {
  names->clear();
  return ParseKeyPath(path, [&](std::u16string_view name) { names->push_back(name); }) ==
         KeyPathFault::kNone;
}

LONG NormaliseKeyPath(std::u16string_view path, std::u16string* normalised) {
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
