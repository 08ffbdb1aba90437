#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/testing/test_controls.h"
#include "tests/conformance/bstr_cases.h"

namespace {

TEST(Bstr, LengthPrefixTerminatorAndBalance) {
  long before = standin::LiveBstrCount();
  long allocated = 0;
  std::vector<BSTR> made;
  for (const bstr_cases::Case& row : bstr_cases::kStrings) {
    SCOPED_TRACE(row.text ? standin::Utf16ToUtf8(std::u16string_view(row.text, row.length))
                          : "(null)");
    BSTR text = bstr_cases::Make(row);
    ASSERT_EQ(text != nullptr, row.allocated);
    EXPECT_EQ(SysStringLen(text), row.length);
    EXPECT_EQ(SysStringByteLen(text), 2 * row.length);
    if (text) {
      EXPECT_EQ(std::u16string_view(text, row.length), std::u16string_view(row.text, row.length));
      EXPECT_EQ(text[row.length], 0);
      ++allocated;
    }
    made.push_back(text);
  }
  EXPECT_EQ(standin::LiveBstrCount(), before + allocated);
  for (BSTR text : made) SysFreeString(text);
  EXPECT_EQ(standin::LiveBstrCount(), before);
}

TEST(Bstr, AllocationFault) {
  standin::InjectOutOfMemory("SysAllocString");
  EXPECT_EQ(SysAllocString(W("x")), nullptr);
  BSTR text = SysAllocString(W("x"));
  EXPECT_NE(text, nullptr);
  SysFreeString(text);
  standin::ClearFaults();
}

TEST(Variant, ClearFreesWhatItHolds) {
  long before = standin::LiveBstrCount();
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(V_VT(&value), VT_EMPTY);
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = SysAllocString(W("held"));
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(V_VT(&value), VT_EMPTY);
  EXPECT_EQ(standin::LiveBstrCount(), before);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

}  // namespace
