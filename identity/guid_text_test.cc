/*
 * Checks ParseGuidText in two ways: against a table of chosen texts with known results, and
 * against the C library's swscanf over 50000 generated texts. Each output starts as kFilled, which
 * has no zero byte, so a failure that left any byte unzeroed would show.
 */
#include "identity/guid_text.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <random>
#include <string>

namespace {

GUID Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::initializer_list<int> d) {
  GUID guid = {a, b, c, {}};
  int i = 0;
  for (int byte : d) guid.Data4[i++] = static_cast<std::uint8_t>(byte);
  return guid;
}

const GUID kSample =
    Guid(0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66});
const GUID kFilled = Guid(0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4});

TEST(ParseGuidText, Cases) {
  // In the last row the sign and prefix use up field width. After 3 and its hyphen, the two-unit
  // field takes -1, which wraps to 0xFF, and the next takes FF. Each 0x then fills a field by
  // itself and reads as 0. In the row before it, the blanks cost no width.
  struct Case {
    const char16_t* text;
    HRESULT result;
    GUID expected;
  } cases[] = {
      {u"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}", S_OK, kSample},
      {u"{f7f1ed05-9f6d-47a2-aaae-29d317c6f066}", S_OK, kSample},
      {u"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066", S_OK, kSample},  // no closing brace
      {u"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}trailing", S_OK, kSample},
      {u"F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}", E_FAIL, GUID_NULL},  // no opening brace
      {u"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F0}", E_FAIL, GUID_NULL},   // ten fields
      {u"", E_FAIL, GUID_NULL},
      {u"Lanterns", E_FAIL, GUID_NULL},
      // White space before a field, signs and 0x prefixes within the width.
      {u"{ 1-2-3-4 5-6 7 8 9 A B}", S_OK, Guid(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11})},
      {u"{0x1-0X2-+3--1FF-0x0x0x0x0x0x}", S_OK, Guid(1, 2, 3, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    GUID guid = kFilled;
    EXPECT_EQ(ParseGuidText(c.text, &guid), c.result) << std::u16string(c.text).size();
    EXPECT_EQ(guid, c.expected);
  }
  GUID untouched = kFilled;
  EXPECT_EQ(ParseGuidText(nullptr, &untouched), E_INVALIDARG);
  // A missing argument leaves the output as it was, while unreadable text zeroes it.
  EXPECT_EQ(untouched, kFilled);
  EXPECT_EQ(ParseGuidText(u"{}", nullptr), E_INVALIDARG);
}

// The C library's formatted input on wchar_t text is the reference: over
// many generated texts, it and ParseGuidText must agree on success and on
// every field.
TEST(ParseGuidText, AgreesWithTheStandardFormattedInput) {
  // Besides the units a GUID text can use, it holds a letter that is no hex digit and two
  // non-ASCII spaces, which the parser does not count as white space.
  const char16_t alphabet[] = u"0123456789abcdefABCDEFxX+-{} \t\n\v\f\rg\u00A0\u3000";
  const std::u16string valid = u"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}";
  std::mt19937 random(20261216);
  // Gives 0 to n - 1, so n must be at least 1.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  int agreedSuccesses = 0;
  for (int round = 0; round < 50000; ++round) {
    std::u16string text;
    // One round in four is random text of up to 47 units. The others make one to four edits to a
    // valid text and so stay close to the border between success and failure.
    if (round % 4 == 0) {
      std::size_t length = pick(48);
      for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(sizeof alphabet / 2 - 1)];
    } else {
      text = valid;
      for (std::size_t edits = 1 + pick(4); edits > 0; --edits) {
        // May equal the length: an insertion then appends, while the other two edits do nothing.
        std::size_t at = pick(text.size() + 1);
        char16_t c = alphabet[pick(sizeof alphabet / 2 - 1)];
        switch (pick(3)) {
          case 0:
            text.insert(at, 1, c);
            break;
          case 1:
            if (at < text.size()) text.erase(at, 1);
            break;
          default:
            if (at < text.size()) text[at] = c;
            break;
        }
      }
    }

    std::wstring wide(text.begin(), text.end());
    unsigned int f[11] = {};
    int count = std::swscanf(wide.c_str(), L"{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}", &f[0], &f[1],
                             &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10]);
    GUID guid = kFilled;
    HRESULT result = ParseGuidText(text.c_str(), &guid);
    std::string shown(text.begin(), text.end());
    // swscanf may stop at any smaller count or return EOF, and ParseGuidText reports all of these
    // as E_FAIL.
    ASSERT_EQ(result == S_OK, count == 11) << "text: " << shown;
    if (count == 11) {
      ++agreedSuccesses;
      GUID expected = {
          f[0], static_cast<std::uint16_t>(f[1]), static_cast<std::uint16_t>(f[2]), {}};
      for (int i = 0; i < 8; ++i) expected.Data4[i] = static_cast<std::uint8_t>(f[3 + i]);
      ASSERT_EQ(guid, expected) << "text: " << shown;
    } else {
      ASSERT_EQ(guid, GUID_NULL) << "text: " << shown;
    }
  }
  EXPECT_GT(agreedSuccesses, 1000);  // the generator reaches the success path often
}

}  // namespace
