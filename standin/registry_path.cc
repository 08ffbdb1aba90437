/*
 * Builds both readings of a key path on ParseKeyPath: the strict one refuses every fault, the
 * forgiving one drops empty names.
 */
#include "standin/registry_path.h"

namespace standin {

const char* RegistryRootName(RegistryRoot root) {
  // Indexed by the enum's value, so the order must match RegistryRoot.
  static const char* const kNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                                       "HKEY_CLASSES_ROOT", "HKEY_USERS"};
  return kNames[static_cast<int>(root)];
}

// The names are views into `path`, whose text must outlive them. After false, `names` may still
// hold those read before the fault.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* names) {
  names->clear();
  return ParseKeyPath(path, [&](std::u16string_view name) { names->push_back(name); }) ==
         KeyPathFault::kNone;
}

LONG NormaliseKeyPath(std::u16string_view path, std::u16string* normalised) {
  // A single name, the usual case, is the path as it stands.
  if (path.size() <= kMaxKeyNameUnits && path.find(u'\\') == std::u16string_view::npos) {
    // An over-long single name fails the size test above and goes to the parser, which refuses it.
    normalised->assign(path);
    return ERROR_SUCCESS;
  }
  normalised->clear();
  // For "A\\B\" the visitor sees A and B only, which gives "A\B".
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
