#include "common/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(DecimalTest, DecimalTextToInt) {
  struct Case {
    const WCHAR* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {W(""), 0},
      {W("0"), 0},
      {W("  42"), 42},
      {W(" \t\n\v\f\r9"), 9},
      {W("+7"), 7},
      {W("-1"), -1},
      {W("007"), 7},
      {W("12abc"), 12},
      {W("1 2"), 1},
      {W("abc"), 0},
      {W("+"), 0},
      {W("-"), 0},
      {W("+-1"), 0},
      {W("- 1"), 0},
      {W("x1"), 0},
      {W(" \t-0"), 0},
      {W("2147483647"), 2147483647},
      {W("-2147483648"), INT32_MIN},
      {W("2147483648"), 2147483647},
      {W("-2147483649"), INT32_MIN},
      {W("4294967296"), 2147483647},  // would wrap to 0 in 32 bits
      {W("4294967303"), 2147483647},  // would wrap to 7 in 32 bits
      {W("99999999999999999999"), 2147483647},
      {W("-99999999999999999999"), INT32_MIN},
      {W("21474836470"), 2147483647},
      {W("\u00A05"), 0},  // no-break space is not white space here
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const WCHAR* p = c.text; *p; ++p) shown += *p < 0x80 ? static_cast<char>(*p) : '?';
    EXPECT_EQ(c.value, DecimalTextToInt(c.text)) << "text \"" << shown << "\"";
  }
  EXPECT_EQ(0, DecimalTextToInt(nullptr));
}

}  // namespace
