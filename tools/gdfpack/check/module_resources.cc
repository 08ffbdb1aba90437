/*
 * Collects the language of each resource in the given order, keeping duplicates; no resources give
 * an empty list.
 */
#include "tools/gdfpack/check/module_resources.h"

namespace gdfpack {

std::vector<std::uint16_t> LanguagesOf(const std::vector<LanguageResource>& resources) {
  std::vector<std::uint16_t> languages;
  for (const LanguageResource& resource : resources) languages.push_back(resource.language);
  return languages;
}

}  // namespace gdfpack
