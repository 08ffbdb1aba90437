/*
 * Checks parsing, naming and the refusal messages of the language functions through their public
 * interface. Two tests run tables of cases, one looks at the wording of refusals, and the last
 * walks the 16-bit IDs from 1 up to tie naming and parsing together.
 */
#include "tools/languages/locale_names.h"

#include <gtest/gtest.h>

#include <string>

namespace languages {
namespace {

struct LanguageCase {
  const char* text;
  std::uint16_t id;    // 0: refused
  // Matched as a substring, so a refused row needs a non-empty text here, or the check would hold
  // for any message.
  const char* reason;  // a part of the message when refused
};

TEST(LocaleNamesTest, ParsesNamesAndLanguageIds) {
  const LanguageCase cases[] = {
      {"de-DE", 0x0407, ""},
      {"DE-de", 0x0407, ""},
      {"de-de", 0x0407, ""},
      {"fr-FR", 0x040C, ""},
      {"pt-BR", 0x0416, ""},
      {"PT-pt", 0x0816, ""},
      {"zh-CN", 0x0804, ""},
      {"zh-TW", 0x0404, ""},
      {"zh-hant", 0x7C04, ""},
      {"sr-Latn-RS", 0x241A, ""},
      {"SR-LATN-rs", 0x241A, ""},
      {"sr-Cyrl-CS", 0x0C1A, ""},
      {"en-US", 0x0409, ""},
      {"en-029", 0x2409, ""},
      {"es-ES_tradnl", 0x040A, ""},
      {"ca-ES-valencia", 0x0803, ""},
      {"ja", 0x0011, ""},
      {"0x0407", 0x0407, ""},
      {"0x407", 0x0407, ""},
      {"0X0407", 0x0407, ""},
      {"0x00000407", 0x0407, ""},
      {"0xFFFF", 0xFFFF, ""},
      {"0xabc", 0x0ABC, ""},
      {"", 0, "empty language"},
      {"0x", 0, "has no digits"},
      {"0x0", 0, "neutral"},
      {"0x0000", 0, "neutral"},
      {"0x0400", 0, "names no language"},
      {"0x10000", 0, "larger than 0xFFFF"},
      {"0x123456789", 0, "larger than 0xFFFF"},
      {"0xZZ", 0, "not a hexadecimal number"},
      {"0x04 07", 0, "not a hexadecimal number"},
      {"de_DE", 0, "unknown locale name 'de_DE'"},
      {"xx-YY", 0, "unknown locale name 'xx-YY'"},
      {"de-XX", 0, "unknown locale name 'de-XX'"},
      {"de-DE ", 0, "unknown locale name"},
      {"de-", 0, "unknown locale name"},
      {"1031", 0, "unknown locale name"},
      {"neutral", 0, "unknown locale name"},
  };
  for (const LanguageCase& c : cases) {
    // Names the text in failure output, quoted so that an empty one or a trailing space shows.
    SCOPED_TRACE(std::string("'") + c.text + "'");
    const ParsedLanguage parsed = ParseLanguage(c.text);
    // Zero can mark a refusal because ParseLanguage never succeeds with ID 0.
    if (c.id != 0) {
      EXPECT_TRUE(parsed.ok()) << parsed.error;
      EXPECT_EQ(parsed.id, c.id);
    } else {
      EXPECT_FALSE(parsed.ok());
      EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    }
  }
}

TEST(LocaleNamesTest, RefusalsSayWhatIsAccepted) {
  EXPECT_EQ(ParseLanguage("de-XX").error,
            "unknown locale name 'de-XX' (a Windows locale name such as de-DE, or a language ID "
            "such as 0x0407)");
  // 0x0 is left out of this list: its message explains the plain GDF and carries no such hint.
  for (const char* text : {"", "0x", "0xZZ", "0x10000", "xx-YY"}) {
    EXPECT_NE(ParseLanguage(text).error.find("such as 0x0407"), std::string::npos) << text;
  }
}

TEST(LocaleNamesTest, NamesLanguageIds) {
  const struct {
    std::uint16_t id;
    const char* name;
  } cases[] = {
      {0x0000, "neutral"},    {0x0407, "de-DE"},        {0x0409, "en-US"},  {0x0804, "zh-CN"},
      {0x241A, "sr-Latn-RS"}, {0x0011, "ja"},           {0x0499, "0x0499"}, {0xFFFF, "0xFFFF"},
      {0x0400, "0x0400"},     {0x040A, "es-ES_tradnl"},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageName(c.id), c.name) << c.id;
}

TEST(LocaleNamesTest, EveryIdRoundTrips) {
  // Every named language ID reads back from its name, in any letter case,
  // and every hexadecimal form reads back as itself.
  int named = 0;
  // The counter is wider than an ID; a 16-bit one would wrap from 0xFFFF to 0 and the loop would
  // never end.
  for (std::uint32_t id = 1; id <= 0xFFFF; ++id) {
    const std::string name = LanguageName(static_cast<std::uint16_t>(id));
    // rfind at position 0 tests for a prefix. No locale name starts with 0x, so this picks out the
    // IDs without a name.
    if (name.rfind("0x", 0) == 0) {
      const ParsedLanguage parsed = ParseLanguage(name);
      if ((id & 0x3FF) != 0) {
        // ASSERT ends the test at the first such failure rather than repeating it for thousands of
        // IDs.
        ASSERT_TRUE(parsed.ok()) << name << ": " << parsed.error;
        EXPECT_EQ(parsed.id, id) << name;
      } else {
        EXPECT_FALSE(parsed.ok()) << name;
      }
      continue;
    }
    ++named;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    EXPECT_EQ(LocaleNameToLangId(name), id) << name;
    EXPECT_EQ(LocaleNameToLangId(upper), id) << upper;
  }
  // A real table of the locales Windows knows, not a handful.
  EXPECT_GT(named, 300);
}

}  // namespace
}  // namespace languages
