/*
 * Checks that an injected allocation fault fails one SysAllocString call and spares the next, and
 * that VariantClear frees a held string.
 */
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "standin/testing/test_controls.h"

namespace {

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
  // The tag selects what VariantClear releases, so it must match the member filled next.
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = SysAllocString(W("held"));
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(V_VT(&value), VT_EMPTY);
  EXPECT_EQ(standin::LiveBstrCount(), before);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

}  // namespace
