// Which of a resource's languages each reader on a player's machine takes.
//
// The resource loader (FindResourceW, and FindResourceExW given the neutral
// language) tries, in this order: the neutral language (0x0000); the
// thread's language, which is the user's; that language's parent, its
// primary language with the neutral sublanguage (de-AT -> de); US English;
// and then the first language the module lists.  Microsoft's "Resource
// Language Loading Order" (KB 169483) gives neutral, the thread's language,
// US English, then any other; LOCALE_SPARENT's reference adds the parent
// as the first fallback of a specific locale (Windows Vista on).  Wine 8 and
// 10 do the same (tests/conformance/resource_language_cases.h pins it).
//
// FindResourceExW given a language of its own (not a neutral one) takes
// that language, else its parent, else the neutral language, and else fails
// (ERROR_RESOURCE_LANG_NOT_FOUND): no step to US English or to the first.
// Its reference says only that the neutral language stands for the
// thread's; this is what Wine 8 and 10 do.
//
// The Games Explorer "will automatically select the properly localized GDF
// and thumbnail resource depending on the system's current language
// setting" ("GDF Delivery and Localization"); how it falls back is not
// documented.  Modelled here: the user's language, its parent, then the
// loader's own order.  So the two readers part where a module holds a
// neutral GDF beside the user's language: the loader takes the neutral one,
// the Games Explorer the localized one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace languages {

inline constexpr std::uint16_t kNeutral = 0x0000;
inline constexpr std::uint16_t kEnglishUs = 0x0409;

// The parent of a language: its primary language with the neutral
// sublanguage (0x0C07 de-AT -> 0x0007 de).  A language that is already
// neutral in its sublanguage has none (nullopt), nor has the neutral one.
std::optional<std::uint16_t> ParentLanguage(std::uint16_t language);

// The index in `available` (a resource's languages in the order the module
// lists them) of the one the resource loader takes for a user of
// `userLanguage`; nullopt when `available` is empty.
std::optional<std::size_t> LoaderChoice(std::span<const std::uint16_t> available,
                                        std::uint16_t userLanguage);

// Exactly `language`; nullopt when `available` lacks it.
std::optional<std::size_t> ExactChoice(std::span<const std::uint16_t> available,
                                       std::uint16_t language);

// What FindResourceExW takes for a language of its own, as above: `language`,
// its parent, the neutral one; nullopt when `available` has none of them.
std::optional<std::size_t> RequestedChoice(std::span<const std::uint16_t> available,
                                           std::uint16_t language);

// The index of the one the Games Explorer takes for a user of
// `userLanguage`, as modelled above.
std::optional<std::size_t> ExplorerChoice(std::span<const std::uint16_t> available,
                                          std::uint16_t userLanguage);

}  // namespace languages
