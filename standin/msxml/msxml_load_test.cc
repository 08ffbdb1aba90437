#include "standin/msxml/msxml_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace standin::dom {
namespace {

TreePtr ParseString(std::string_view bytes) {
  std::size_t at = 0;
  return ParseBytes([&](char* buffer, int size) {
    std::size_t count = std::min(bytes.size() - at, static_cast<std::size_t>(size));
    std::memcpy(buffer, bytes.data() + at, count);
    at += count;
    return static_cast<int>(count);
  });
}

// The tree shows libxml2's UTF-8 through Utf8ToUtf16Replacing, which takes
// no overlong form, encoded surrogate or code point above U+10FFFF.  Such
// bytes never reach it: wherever they stand, the document does not load.
TEST(DomLoad, IllFormedUtf8LoadsNowhere) {
  // Each place text can stand in, with "@" where the bytes go.
  const std::string_view places[] = {
      "<r>x@x</r>",
      "<r a=\"x@x\"/>",
      "<r><e@x/></r>",
      "<r><!--x@x--></r>",
      "<r><?pi x@x?></r>",
      "<r><![CDATA[x@x]]></r>",
      "<!DOCTYPE r [<!ENTITY e \"x@x\">]><r>&e;</r>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>x@x</r>",
  };
  struct Case {
    const char* label;
    std::string_view bytes;
    bool loads;
  };
  const Case cases[] = {
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xE2\x82\xAC", true},
      {"four bytes", "\xF0\x9F\x8E\xAE", true},
      {"overlong in two bytes", "\xC1\xBF", false},
      {"overlong in three bytes", "\xE0\x81\xBF", false},
      {"overlong in four bytes", "\xF0\x80\x81\xBF", false},
      {"an encoded high surrogate", "\xED\xA0\x80", false},
      {"an encoded low surrogate", "\xED\xB0\x80", false},
      {"an encoded surrogate pair", "\xED\xA0\xBC\xED\xBE\xAE", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (std::string_view place : places) {
    for (const Case& c : cases) {
      std::string document(place);
      document.replace(document.find('@'), 1, c.bytes);
      SCOPED_TRACE(std::string(c.label) + " in " + std::string(place));
      EXPECT_EQ(ParseString(document) != nullptr, c.loads);
    }
  }
}

}  // namespace
}  // namespace standin::dom
