/*
 * Sorts a subkey list by the lower-case forms of its names. The result differs from the store's
 * folded order around the characters between capitals and small letters: "_" (0x5F) comes after
 * "A" (0x41) when folded, but before "a" (0x61) here. A list already in order is only checked;
 * otherwise each name is lowered once and the entries are moved into place.
 */
#include "standin/registry/registry_order.h"

#include <cstdint>
#include <string>

namespace standin {
namespace {

// A unit's lower-case form, the inverse of FoldCase.  No unit outside
// ASCII folds to an ASCII capital whose ASCII small letter does not, so
// ASCII needs no table.
char16_t LowerCase(char16_t unit) {
  if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
  static const std::vector<char16_t>* table = [] {
    auto* lower = new std::vector<char16_t>(0x10000);  // lives to the very end
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
      (*lower)[unit] = static_cast<char16_t>(unit);
    }
    // Downwards, so that where several units fold to one capital the lowest of them, written last,
    // stays.
    for (std::uint32_t unit = 0xFFFF; unit > 0; --unit) {
      const char16_t capital = FoldCase(static_cast<char16_t>(unit));
      if (capital != unit) (*lower)[capital] = static_cast<char16_t>(unit);
    }
    return lower;
  }();
  return (*table)[unit];
}

bool LowerCaseBefore(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t x = LowerCase(a[i]);
    const char16_t y = LowerCase(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

void SortForEnumeration(std::vector<RegistrySubkey>* subkeys) {
  if (std::is_sorted(subkeys->begin(), subkeys->end(),
                     [](const RegistrySubkey& a, const RegistrySubkey& b) {
                       return LowerCaseBefore(a.name, b.name);
                     })) {
    return;
  }
  std::vector<std::u16string> lower(subkeys->size());
  for (std::size_t i = 0; i < subkeys->size(); ++i) {
    const std::u16string& name = (*subkeys)[i].name;
    lower[i].resize(name.size());
    std::transform(name.begin(), name.end(), lower[i].begin(), LowerCase);
  }
  // Positions are sorted and not the entries, so `lower` and the entries keep matching indices
  // throughout; each entry is then moved once.
  std::vector<std::uint32_t> order(subkeys->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return lower[a] < lower[b]; });
  std::vector<RegistrySubkey> sorted;
  sorted.reserve(subkeys->size());
  for (std::uint32_t i : order) sorted.push_back(std::move((*subkeys)[i]));
  *subkeys = std::move(sorted);
}

}  // namespace standin
