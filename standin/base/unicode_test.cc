#include "standin/base/unicode.h"

#include <gtest/gtest.h>

#include <random>

namespace standin {
namespace {

TEST(Unicode, ValidTextConvertsBothWays) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"Game.exe", u"Game.exe"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x9F\x8E\xAE", u"\U0001F3AE"},  // astral: a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Unicode, UndecodableBytesBecomeEscapes) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"\xFF", u"\xDCFF"},
      {"a\x80z", u"a\xDC80z"},
      {"\xC3", u"\xDCC3"},                                // cut short
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                      // overlong "/"
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
      {"\xE2\x82\xC3\xA9", u"\xDCE2\xDC82\u00E9"},        // a broken sequence, then a good one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Unicode, AnyHostBytesRoundTripExactly) {
  std::mt19937 random(20240611);
  // Bytes drawn mostly from the ranges that make or break UTF-8 sequences.
  const unsigned char palette[] = {'a',  '/',  0x80, 0x8F, 0xA0, 0xBF, 0xC0, 0xC2,
                                   0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 12, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(random() % 3 == 0 ? random() % 256
                                                 : palette[random() % sizeof(palette)]);
    }
    ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(bytes)), bytes);
    std::string strict;
    ASSERT_TRUE(Utf16ToUtf8Strict(Utf8ToUtf16Replacing(bytes), &strict));
  }
}

TEST(Unicode, ValidUtf16RoundTripsExactly) {
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    std::u16string text;
    for (int i = random() % 10; i > 0; --i) {
      switch (random() % 4) {
        case 0:
          text += static_cast<char16_t>(random() % 0x80);
          break;
        case 1:
          text += static_cast<char16_t>(0x80 + random() % (0xD800 - 0x80));
          break;
        case 2:
          text += static_cast<char16_t>(0xE000 + random() % 0x2000);
          break;
        default:
          text += static_cast<char16_t>(0xD800 + random() % 0x400);
          text += static_cast<char16_t>(0xDC00 + random() % 0x400);
      }
    }
    ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    std::string strict;
    ASSERT_TRUE(Utf16ToUtf8Strict(text, &strict));
    ASSERT_EQ(Utf8ToUtf16Replacing(strict), text);
  }
}

TEST(Unicode, LoneSurrogatesTakeTheirThreeByteForm) {
  // Not valid UTF-16, so not exact, but never dropped or merged.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800"), "\xED\xA0\x80");
  EXPECT_EQ(Utf16ToUtf8(u"\xDC41x"), "\xED\xB1\x81x");
}

// The XML DOM's decoder shares the host decoder's idea of a well-formed
// sequence; each byte of anything else shows as U+FFFD.  Libxml2 hands out
// only well-formed UTF-8, so the rows past the valid ones are never met in
// practice; they pin what would be shown.
TEST(Unicode, ReplacingDecoderShowsEachUndecodableByteAsFffd) {
  struct Case {
    const char* label;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"empty", "", u""},
      {"ASCII", "Game.exe", u"Game.exe"},
      {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
      {"three bytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
      {"U+FFFD itself", "\xEF\xBF\xBD", u"\uFFFD"},
      {"four bytes", "\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
      {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a lead byte cut short", "a\xC3", u"a\uFFFD"},
      {"three bytes cut short", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"a stray continuation", "a\x80z", u"a\uFFFDz"},
      {"a byte no sequence starts with", "\xFF", u"\uFFFD"},
      {"overlong in two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong in three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong in four bytes", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a broken sequence, then a good one", "\xE2\x82\xC3\xA9", u"\uFFFD\uFFFD\u00E9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16Replacing(c.utf8), c.utf16) << c.label;
  }
}

// The XML DOM's encoder gives what the host encoder gives for valid UTF-16
// and refuses any unpaired surrogate, the host's escaped bytes included.
TEST(Unicode, StrictEncoderRefusesUnpairedSurrogates) {
  struct Case {
    const char* label;
    std::u16string utf16;
    bool converts;
  };
  const Case cases[] = {
      {"empty", u"", true},
      {"ASCII", u"Game.exe", true},
      {"two and three bytes", u"caf\u00E9 \u20AC", true},
      {"the last units before and after the surrogates", u"\uD7FF\uE000\uFFFF", true},
      {"a valid pair", u"a\U0001F3AE", true},
      {"a high surrogate at the end", u"a\xD800", false},
      {"a high surrogate before another unit",
       u"\xD800"
       u"a",
       false},
      {"a low surrogate at the end", u"a\xDC00", false},
      {"a host escape", u"\xDC80x", false},
      {"a pair the wrong way round", u"\xDC00\xD800", false},
  };
  for (const Case& c : cases) {
    std::string out = "left over";
    EXPECT_EQ(Utf16ToUtf8Strict(c.utf16, &out), c.converts) << c.label;
    EXPECT_EQ(out, c.converts ? Utf16ToUtf8(c.utf16) : "") << c.label;
  }
}

TEST(Unicode, WideLength) {
  EXPECT_EQ(WideLength(u""), 0u);
  EXPECT_EQ(WideLength(u"abc\U0001F3AE"), 5u);
  EXPECT_EQ(WideView(nullptr).size(), 0u);
  EXPECT_EQ(WideView(u"xyz"), u"xyz");
}

TEST(Unicode, FoldCaseTable) {
  struct Case {
    char16_t unit;
    char16_t folded;
  };
  const Case cases[] = {
      {u'a', u'A'},           {u'z', u'Z'},           {u'A', u'A'},           {u'@', u'@'},
      {u'[', u'['},           {u'{', u'{'},           {u'\u00E9', u'\u00C9'},  // é
      {u'\u00FE', u'\u00DE'},                                                  // þ
      {u'\u00F7', u'\u00F7'},                                                  // ÷ is no letter
      {u'\u00D7', u'\u00D7'},                                                  // × either
      {u'\u00DF', u'\u00DF'},                          // ß has no single capital
      {u'\u00FF', u'\u0178'},                          // ÿ
      {u'\u00B5', u'\u039C'},                          // µ
      {u'\u0101', u'\u0100'},                          // ā
      {u'\u0100', u'\u0100'}, {u'\u0131', u'I'},       // dotless ı
      {u'\u0130', u'\u0130'},                          // İ stays
      {u'\u013A', u'\u0139'},                          // ĺ: capitals at odd points here
      {u'\u0138', u'\u0138'},                          // ĸ has none
      {u'\u0149', u'\u0149'},                          // ŉ has none
      {u'\u014B', u'\u014A'},                          // ŋ: back to even capitals
      {u'\u017E', u'\u017D'},                          // ž
      {u'\u017F', u'S'},                               // long s
      {u'\u03B1', u'\u0391'},                          // α
      {u'\u03C9', u'\u03A9'},                          // ω
      {u'\u03C2', u'\u03A3'},                          // final sigma
      {u'\u03C3', u'\u03A3'}, {u'\u03AC', u'\u0386'},  // ά
      {u'\u03CE', u'\u038F'},                          // ώ
      {u'\u0390', u'\u0390'},                          // ΐ has none
      {u'\u0430', u'\u0410'},                          // а
      {u'\u044F', u'\u042F'},                          // я
      {u'\u0451', u'\u0401'},                          // ё
      {u'\u045F', u'\u040F'},                          // џ
      {u'\u0491', u'\u0490'},                          // ґ
      {u'\u04C2', u'\u04C1'},                          // ӂ
      {u'\u04CF', u'\u04C0'},                          // ӏ
      {u'\u04FF', u'\u04FE'}, {u'\u0561', u'\u0561'},  // Armenian: not folded
      {u'\uFF41', u'\uFF41'},                          // fullwidth: not folded
      {u'\xDC80', u'\xDC80'},                          // an escaped byte stays itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(FoldCase(c.unit)), static_cast<int>(c.folded))
        << std::hex << static_cast<int>(c.unit);
  }
}

TEST(Unicode, FoldingIsIdempotent) {
  for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
    const char16_t folded = FoldCase(static_cast<char16_t>(unit));
    ASSERT_EQ(FoldCase(folded), folded) << std::hex << unit;
  }
}

TEST(Unicode, EqualsIgnoreCase) {
  EXPECT_TRUE(EqualsIgnoreCase(u"Program Files", u"PROGRAM files"));
  EXPECT_TRUE(EqualsIgnoreCase(u"\u00C9t\u00E9", u"\u00E9T\u00C9"));
  EXPECT_TRUE(EqualsIgnoreCase(u"\u041F\u0440\u0438\u0432\u0435\u0442",
                               u"\u043F\u0420\u0418\u0412\u0415\u0422"));
  EXPECT_TRUE(EqualsIgnoreCase(u"", u""));
  EXPECT_FALSE(EqualsIgnoreCase(u"abc", u"abd"));
  EXPECT_FALSE(EqualsIgnoreCase(u"abc", u"abcd"));
  EXPECT_FALSE(EqualsIgnoreCase(u"stra\u00DFe", u"STRASSE"));
  EXPECT_FALSE(EqualsIgnoreCase(u"\xDCC3", u"\xDCE3"));  // escaped bytes compare exactly
  EXPECT_EQ(FoldCase(u"Savegame \u00E9\u03C9"), u"SAVEGAME \u00C9\u03A9");
}

}  // namespace
}  // namespace standin
