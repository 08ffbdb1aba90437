#include "tools/languages/resource_languages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace languages {
namespace {

constexpr std::uint16_t kDe = 0x0007, kDeDe = 0x0407, kDeAt = 0x0C07, kDeCh = 0x0807;
constexpr std::uint16_t kFrFr = 0x040C, kJaJp = 0x0411, kEnGb = 0x0809;

struct ChoiceCase {
  std::vector<std::uint16_t> module;  // the languages, as the module lists them
  std::uint16_t user;
  std::uint16_t loader;    // what FindResourceW takes
  std::uint16_t explorer;  // what the Games Explorer takes
};

TEST(ResourceLanguagesTest, LoaderAndExplorerChoices) {
  const ChoiceCase cases[] = {
      // Neutral first for the loader, whatever the user's language.
      {{kNeutral}, kDeDe, kNeutral, kNeutral},
      {{kNeutral, kEnglishUs}, kEnglishUs, kNeutral, kEnglishUs},
      {{kNeutral, kDeDe}, kDeDe, kNeutral, kDeDe},
      {{kNeutral, kDeDe}, kFrFr, kNeutral, kNeutral},
      // Without a neutral one: the user's language, else US English, else the first.
      {{kDeDe}, kEnglishUs, kDeDe, kDeDe},
      {{kEnglishUs, kDeDe}, kDeDe, kDeDe, kDeDe},
      {{kEnglishUs, kDeDe}, kFrFr, kEnglishUs, kEnglishUs},
      {{kEnglishUs, kDeDe}, kJaJp, kEnglishUs, kEnglishUs},
      {{kDeDe, kFrFr}, kEnglishUs, kDeDe, kDeDe},
      {{kDeDe, kEnGb}, kEnglishUs, kDeDe, kDeDe},  // no step to another English
      // A language and its sublanguage: no step from de-AT to de-DE, but to de.
      {{kEnglishUs, kDeDe}, kDeAt, kEnglishUs, kEnglishUs},
      {{kDeDe, kDeAt}, kDeDe, kDeDe, kDeDe},
      {{kDeDe, kDeAt}, kDeAt, kDeAt, kDeAt},
      {{kDe, kEnglishUs, kFrFr}, kDeAt, kDe, kDe},
      {{kDe, kFrFr}, kDeDe, kDe, kDe},
      {{kFrFr, kDeCh}, kDeAt, kFrFr, kFrFr},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "user " << std::hex << c.user << ", module of "
                                    << c.module.size() << " languages, first " << c.module[0]);
    const std::optional<std::size_t> loader = LoaderChoice(c.module, c.user);
    const std::optional<std::size_t> explorer = ExplorerChoice(c.module, c.user);
    ASSERT_TRUE(loader && explorer);
    EXPECT_EQ(c.module[*loader], c.loader);
    EXPECT_EQ(c.module[*explorer], c.explorer);
  }
}

// FindResourceExW given a language: that one, its parent, the neutral one,
// and nothing else (as Wine 8 and 10 answer for these modules).
TEST(ResourceLanguagesTest, RequestedChoiceStopsAtTheNeutralLanguage) {
  constexpr std::uint16_t kEn = 0x0009;
  struct Case {
    std::vector<std::uint16_t> module;
    std::uint16_t requested;
    std::optional<std::uint16_t> taken;  // nullopt: ERROR_RESOURCE_LANG_NOT_FOUND
  } cases[] = {
      {{kNeutral}, kDeDe, kNeutral},
      {{kNeutral, kEnglishUs}, kEnglishUs, kEnglishUs},
      {{kNeutral, kEnglishUs}, kDeDe, kNeutral},
      {{kDeDe}, kDeDe, kDeDe},
      {{kDeDe}, kEnglishUs, std::nullopt},         // no step to the only one there
      {{kDeDe}, kDe, std::nullopt},                // nor from a parent down to its child
      {{kDeDe, kEnglishUs}, kFrFr, std::nullopt},  // nor to US English
      {{kDeDe, kDeAt}, kDeCh, std::nullopt},       // nor to a sibling
      {{kDe, kEnglishUs, kFrFr}, kDeAt, kDe},
      {{kDe, kEnglishUs, kFrFr}, kDeCh, kDe},
      {{kDe, kEnglishUs, kFrFr}, kEn, std::nullopt},
      {{kDe, kEnglishUs, kFrFr}, kEnGb, std::nullopt},
      {{kDe, kEnglishUs, kFrFr}, kJaJp, std::nullopt},
      {{kDeDe, kEnGb}, kEnGb, kEnGb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "requested " << std::hex << c.requested << ", first " << c.module[0]);
    const std::optional<std::size_t> index = RequestedChoice(c.module, c.requested);
    ASSERT_EQ(index.has_value(), c.taken.has_value());
    if (index) {
      EXPECT_EQ(c.module[*index], *c.taken);
    }
  }
}

TEST(ResourceLanguagesTest, NoLanguagesNoChoice) {
  EXPECT_FALSE(LoaderChoice({}, kDeDe));
  EXPECT_FALSE(ExplorerChoice({}, kDeDe));
  EXPECT_FALSE(RequestedChoice({}, kDeDe));
  EXPECT_FALSE(ExactChoice({}, kDeDe));
}

TEST(ResourceLanguagesTest, ParentIsThePrimaryLanguage) {
  EXPECT_EQ(ParentLanguage(kDeAt), kDe);
  EXPECT_EQ(ParentLanguage(0x241A), 0x001A);  // sr-Latn-RS -> sr
  EXPECT_FALSE(ParentLanguage(kDe));
  EXPECT_FALSE(ParentLanguage(kNeutral));
}

}  // namespace
}  // namespace languages
