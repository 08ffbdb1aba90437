// BSTR lengths and empty strings.
#include <string>

#include "tests/conformance/bstr_cases.h"
#include "tests/conformance/conformance.h"
#include "tests/conformance/guid_text_cases.h"

// Every row of the table the stand-in's unit test also checks.
CONFORMANCE_TEST(bstr_lengths) {
  for (const bstr_cases::Case& row : bstr_cases::kStrings) {
    const std::string shown = conformance::Narrow(row.text);
    BSTR text = bstr_cases::Make(row);
    ok((text != nullptr) == row.allocated, "[%s]: got %p\n", shown.c_str(),
       static_cast<void*>(text));
    ok(SysStringLen(text) == row.length, "[%s]: got length %u, expected %u\n", shown.c_str(),
       SysStringLen(text), row.length);
    ok(SysStringByteLen(text) == 2 * row.length, "[%s]: got byte length %u\n", shown.c_str(),
       SysStringByteLen(text));
    if (text) {
      bool same = text[row.length] == 0;
      for (UINT i = 0; i < row.length; ++i) same = same && text[i] == row.text[i];
      ok(same, "[%s]: the text differs or is not terminated\n", shown.c_str());
    }
    SysFreeString(text);
  }
}

CONFORMANCE_TEST(variant_clear) {
  VARIANT value;
  VariantInit(&value);
  ok(V_VT(&value) == VT_EMPTY, "got %u\n", V_VT(&value));
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = SysAllocString(W("x"));
  HRESULT hr = VariantClear(&value);
  ok(hr == S_OK, "got %#x\n", static_cast<unsigned>(hr));
  ok(V_VT(&value) == VT_EMPTY, "got %u\n", V_VT(&value));
}

CONFORMANCE_TEST(guid_text) {
  for (const guid_text_cases::SizeCase& c : guid_text_cases::kSizes) {
    WCHAR text[64];
    const int written = StringFromGUID2(guid_text_cases::kGuid, text, c.units);
    ok(written == c.returned, "%d units: got %d, expected %d\n", c.units, written, c.returned);
    if (written > 0) {
      ok(conformance::SameText(text, guid_text_cases::kText), "%d units: got %s\n", c.units,
         conformance::Narrow(text).c_str());
    }
  }
}
