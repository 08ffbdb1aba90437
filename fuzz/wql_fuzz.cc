// libFuzzer target for the WQL parser of the stand-in's WMI.  The input, read
// as UTF-16 (little-endian pairs), is parsed as a query; what the parser
// accepts must be made of names and a literal that read back the same when
// written out again.  The input is also quoted as a literal, which must
// parse back to exactly the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "standin/wmi/wql.h"

namespace {

using standin::ParseWql;
using standin::WqlQuery;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsName(std::u16string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t unit = name[i];
    bool letter = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || unit == u'_';
    bool digit = unit >= u'0' && unit <= u'9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// `value` as a WQL string literal in `quote`, every special character escaped.
std::u16string Quote(std::u16string_view value, char16_t quote) {
  std::u16string text(1, quote);
  for (char16_t unit : value) {
    if (unit == u'\\' || unit == u'"' || unit == u'\'') text += u'\\';
    text += unit;
  }
  text += quote;
  return text;
}

std::u16string Write(const WqlQuery& query, char16_t quote) {
  std::u16string text = u"select * from " + query.className;
  if (query.where) {
    text += u"\tWHERE " + query.where->property + u"=" + Quote(query.where->literal, quote);
  }
  return text;
}

bool Same(const WqlQuery& a, const WqlQuery& b) {
  if (a.className != b.className || a.where.has_value() != b.where.has_value()) return false;
  return !a.where ||
         (a.where->property == b.where->property && a.where->literal == b.where->literal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }

  if (auto query = ParseWql(text)) {
    Check(IsName(query->className));
    if (query->where) Check(IsName(query->where->property));
    for (char16_t quote : {u'"', u'\''}) {
      auto again = ParseWql(Write(*query, quote));
      Check(again && Same(*query, *again));
    }
    // Nothing may follow a complete query.
    Check(!ParseWql(text + u" x"));
  }

  for (char16_t quote : {u'"', u'\''}) {
    auto literal = ParseWql(u"SELECT * FROM GAME WHERE Name = " + Quote(text, quote));
    Check(literal && literal->where && literal->where->literal == text);
  }
  return 0;
}
