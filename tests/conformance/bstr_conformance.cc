// BSTR lengths and empty strings.
#include <cstddef>
#include <string>

#include "tests/conformance/bstr_cases.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/guid_text_cases.h"

#ifndef _WIN32
#include "standin/testing/test_controls.h"
#endif

// Every row of the shared table.  Natively, the stand-in's count of live
// BSTRs also shows that each BSTR made is counted once and freed once.
CONFORMANCE_TEST(bstr_lengths) {
#ifndef _WIN32
  // Counts are compared with this baseline, so BSTRs alive before the test do not matter.
  const long liveBefore = standin::LiveBstrCount();
#endif
  std::size_t index = 0;
  for (const bstr_cases::Case& row : bstr_cases::kStrings) {
    const conformance::Row marked("bstr_cases::kStrings", index++, row.wine);
    const std::string shown = conformance::Narrow(row.text);
    BSTR text = bstr_cases::Make(row);
    ok((text != nullptr) == row.allocated, "[%s]: got %p\n", shown.c_str(),
       static_cast<void*>(text));
    // SysStringLen and SysStringByteLen accept null and return 0, so the row without a BSTR needs
    // no special case. For "GameExplorer" they give 12 units and 24 bytes.
    ok(SysStringLen(text) == row.length, "[%s]: got length %u, expected %u\n", shown.c_str(),
       SysStringLen(text), row.length);
    ok(SysStringByteLen(text) == 2 * row.length, "[%s]: got byte length %u\n", shown.c_str(),
       SysStringByteLen(text));
    if (text) {
      bool same = text[row.length] == 0;
      // Compares by count, not up to a terminator: in "ab\0cd" the units after index 2 must match
      // too.
      for (UINT i = 0; i < row.length; ++i) same = same && text[i] == row.text[i];
      ok(same, "[%s]: the text differs or is not terminated\n", shown.c_str());
    }
#ifndef _WIN32
    ok(standin::LiveBstrCount() == liveBefore + (text ? 1 : 0),
       "[%s]: %ld BSTRs live, expected %ld\n", shown.c_str(), standin::LiveBstrCount(),
       liveBefore + (text ? 1 : 0));
#endif
    // Freeing null does nothing, so this runs for each row; checking the count straight afterwards
    // ties a leak to the row that caused it.
    SysFreeString(text);
#ifndef _WIN32
    ok(standin::LiveBstrCount() == liveBefore,
       "[%s]: %ld BSTRs live after the free, expected %ld\n", shown.c_str(),
       standin::LiveBstrCount(), liveBefore);
#endif
  }
}

CONFORMANCE_TEST(variant_clear) {
  VARIANT value;
  VariantInit(&value);
  ok(V_VT(&value) == VT_EMPTY, "got %u\n", V_VT(&value));
  V_VT(&value) = VT_BSTR;
  // The variant owns this string from here on. VariantClear frees it and resets the type, so a
  // separate SysFreeString would free it twice.
  V_BSTR(&value) = SysAllocString(W("x"));
  HRESULT hr = VariantClear(&value);
  ok(hr == S_OK, "got %#x\n", static_cast<unsigned>(hr));
  ok(V_VT(&value) == VT_EMPTY, "got %u\n", V_VT(&value));
}

CONFORMANCE_TEST(guid_text) {
  std::size_t index = 0;
  for (const guid_text_cases::SizeCase& c : guid_text_cases::kSizes) {
    const conformance::Row marked("guid_text_cases::kSizes", index++, c.wine);
    WCHAR text[64];
    // `c.units` is the size the function is told, not the real size of `text`, so a row must not
    // exceed 64. The return value counts the terminator and is 0 when the text does not fit.
    const int written = StringFromGUID2(guid_text_cases::kGuid, text, c.units);
    ok(written == c.returned, "%d units: got %d, expected %d\n", c.units, written, c.returned);
    // The buffer is compared only after a success, as a refused call gives no text to check.
    if (written > 0) {
      ok(conformance::SameText(text, guid_text_cases::kText), "%d units: got %s\n", c.units,
         conformance::Narrow(text).c_str());
    }
  }
}
