#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/testing/test_controls.h"
#include "tests/conformance/path_combine_cases.h"

namespace standin {
namespace {

// Joins one row and checks the result against the row's.
void ExpectRow(const path_combine_cases::Case& c) {
  SCOPED_TRACE((c.directory ? Utf16ToUtf8(c.directory).substr(0, 40) : "(null)") + " + " +
               (c.file ? Utf16ToUtf8(c.file).substr(0, 40) : "(null)"));
  WCHAR destination[MAX_PATH];
  std::fill(std::begin(destination), std::end(destination), u'#');
  LPWSTR result = PathCombineW(destination, c.directory, c.file);
  if (c.expected) {
    ASSERT_EQ(result, destination);
    EXPECT_EQ(std::u16string_view(destination), std::u16string_view(c.expected));
  } else {
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(destination[0], 0);
  }
}

template <typename Rows>
void ExpectAll(const Rows& rows) {
  for (const path_combine_cases::Case& c : rows) ExpectRow(c);
}

// The rows the conformance program checks on Wine as well.
TEST(PathCombineTest, FollowsWindowsRules) {
  ScopedTestMachine machine;
  ExpectAll(path_combine_cases::kJoins);
  ExpectAll(path_combine_cases::kAbsoluteFiles);
  ExpectAll(path_combine_cases::kDots);
  ExpectAll(path_combine_cases::kEmptyAndNull);
  ExpectAll(path_combine_cases::TooLong());
  EXPECT_EQ(PathCombineW(nullptr, u"C:\\a", u"b"), nullptr);
}

// The cases Wine cannot judge.
TEST(PathCombineTest, CasesWineGetsWrongAndFaults) {
  ScopedTestMachine machine;
  WCHAR destination[MAX_PATH];
  // Wine 8 leaves these unterminated; the documented answer is the root.
  EXPECT_EQ(PathCombineW(destination, u"a", u".."), destination);
  EXPECT_EQ(std::u16string_view(destination), u"\\");
  EXPECT_EQ(PathCombineW(destination, u"..", u".."), destination);
  EXPECT_EQ(std::u16string_view(destination), u"\\");
  // Wine 8 takes any component that starts with ".." for "..".
  EXPECT_EQ(PathCombineW(destination, u"C:\\a", u"...\\..b\\x"), destination);
  EXPECT_EQ(std::u16string_view(destination), u"C:\\a\\...\\..b\\x");

  InjectFault("PathCombineW", E_FAIL);
  EXPECT_EQ(PathCombineW(destination, u"C:\\a", u"b"), nullptr);
  EXPECT_EQ(destination[0], 0);
  EXPECT_EQ(PathCombineW(destination, u"C:\\a", u"b"), destination);
}

}  // namespace
}  // namespace standin
