#include "common/case_fold.h"

#include <gtest/gtest.h>

namespace {

TEST(FoldCaseUnit, SmallLettersBecomeCapitalsAndNothingElseMoves) {
  struct Case {
    char16_t in, out;
  } cases[] = {
      {u'a', u'A'},     {u'z', u'Z'},     {u'A', u'A'},     {u'0', u'0'},
      {u'\\', u'\\'},   {u'{', u'{'},     {u'`', u'`'},     {0x00E9, 0x00C9},  // é
      {0x00F7, 0x00F7}, {0x00DF, 0x00DF}, {0x00FF, 0x0178}, {0x0101, 0x0100},  // ÷ ß ÿ ā
      {0x0100, 0x0100}, {0x013A, 0x0139}, {0x0139, 0x0139}, {0x03B1, 0x0391},  // Ā ĺ Ĺ α
      {0x03C2, 0x03A3}, {0x0430, 0x0410}, {0x0451, 0x0401}, {0x04CF, 0x04C0},  // ς а ё ӏ
      {0x4E2D, 0x4E2D}, {0xD83D, 0xD83D},                                      // 中, surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(FoldCaseUnit(c.in)), static_cast<unsigned>(c.out))
        << std::hex << static_cast<unsigned>(c.in);
  }
}

}  // namespace
