/*
 * Exercises the BSTR and VARIANT calls for length, null handling and ownership. A live BSTR count
 * read before and after shows that what was allocated has been freed, and one test arms an
 * allocation fault to show that it hits a single call.
 */
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "standin/test_controls.h"

namespace {

TEST(Bstr, LengthPrefixTerminatorAndBalance) {
  long before = standin::LiveBstrCount();
  BSTR text = SysAllocString(W("Quorvane"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 8u);
  EXPECT_EQ(SysStringByteLen(text), 16u);
  EXPECT_EQ(text[8], 0);

  BSTR empty = SysAllocString(W(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);

  // An embedded terminator is part of a counted string.
  BSTR counted = SysAllocStringLen(W("a\0b"), 3);
  EXPECT_EQ(SysStringLen(counted), 3u);
  EXPECT_EQ(counted[2], u'b');

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  // The empty string is an allocation of its own and counts; the null source allocated nothing.
  EXPECT_EQ(standin::LiveBstrCount(), before + 3);
  SysFreeString(text);
  SysFreeString(empty);
  SysFreeString(counted);
  SysFreeString(nullptr);
  EXPECT_EQ(standin::LiveBstrCount(), before);
}

TEST(Bstr, AllocationFault) {
  standin::InjectOutOfMemory("SysAllocString");
  EXPECT_EQ(SysAllocString(W("x")), nullptr);
  // The armed fault was spent by the call above, so this one gets a string.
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
