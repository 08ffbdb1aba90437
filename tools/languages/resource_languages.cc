/*
 * Picks one index from a module's language list by trying candidate languages in order. The choice
 * functions differ in their candidates and in the ending: two fall back on the first entry of a
 * non-empty list, the others return nullopt.
 */
#include "tools/languages/resource_languages.h"

#include <algorithm>
#include <initializer_list>

namespace languages {
namespace {

// If a language is listed twice, the first index wins.
std::optional<std::size_t> IndexOf(std::span<const std::uint16_t> available,
                                   std::uint16_t language) {
  const auto found = std::find(available.begin(), available.end(), language);
  if (found == available.end()) return std::nullopt;
  return static_cast<std::size_t>(found - available.begin());
}

using Tried = std::initializer_list<std::optional<std::uint16_t>>;

// The first of `tried` that `available` holds.
std::optional<std::size_t> FirstFound(std::span<const std::uint16_t> available, Tried tried) {
  for (const std::optional<std::uint16_t>& language : tried) {
    // ParentLanguage may have given nothing; skipping such a candidate here lets callers list it
    // without a test.
    if (!language) continue;
    if (std::optional<std::size_t> index = IndexOf(available, *language)) return index;
  }
  return std::nullopt;
}

// The same, else the first language `available` lists.
std::optional<std::size_t> FirstOf(std::span<const std::uint16_t> available, Tried tried) {
  if (available.empty()) return std::nullopt;
  // Index 0 exists because an empty list was turned away above.
  return FirstFound(available, tried).value_or(0);
}

}  // namespace

std::optional<std::uint16_t> ParentLanguage(std::uint16_t language) {
  const std::uint16_t primary = language & 0x03FF;
  // 0x0C07 gives 0x0007, but 0x0007 is its own primary language and 0x0400 has primary 0, so
  // neither of those has a parent.
  if (primary == 0 || primary == language) return std::nullopt;
  return primary;
}

std::optional<std::size_t> LoaderChoice(std::span<const std::uint16_t> available,
                                        std::uint16_t userLanguage) {
  return FirstOf(available, {kNeutral, userLanguage, ParentLanguage(userLanguage), kEnglishUs});
}

std::optional<std::size_t> ExactChoice(std::span<const std::uint16_t> available,
                                       std::uint16_t language) {
  return IndexOf(available, language);
}

std::optional<std::size_t> RequestedChoice(std::span<const std::uint16_t> available,
                                           std::uint16_t language) {
  return FirstFound(available, {language, ParentLanguage(language), kNeutral});
}

std::optional<std::size_t> ExplorerChoice(std::span<const std::uint16_t> available,
                                          std::uint16_t userLanguage) {
  return FirstOf(available, {userLanguage, ParentLanguage(userLanguage), kNeutral, kEnglishUs});
}

}  // namespace languages
