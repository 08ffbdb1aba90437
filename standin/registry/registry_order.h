// How the registry compares and orders key names: the same name whatever its
// letter case, subkeys in the order Windows programs enumerate them, and the
// order the store matches names in.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/registry_store/registry_store.h"

namespace standin {

// Names as the registry compares them; most arrive spelt as stored.
inline bool SameKeyName(std::u16string_view a, std::u16string_view b) {
  return a == b || EqualsIgnoreCase(a, b);
}

// Orders names as the store matches them: unit by unit after folding.
// Inline: a lookup in a subkey list compares with it at every step.
inline bool FoldedBefore(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t x = FoldCase(a[i]);
    const char16_t y = FoldCase(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Puts a list in the store's order (by folded name) into the order Windows
// programs enumerate subkeys in under Wine, the reference here: names
// compared unit by unit in lower case, a name before a longer one that
// begins with it.  Most lists (of GUIDs, for one) are in that order already.
void SortForEnumeration(std::vector<RegistrySubkey>* subkeys);

}  // namespace standin
