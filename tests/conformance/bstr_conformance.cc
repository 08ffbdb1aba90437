// BSTR lengths and empty strings.
#include "tests/conformance/conformance.h"

CONFORMANCE_TEST(bstr_lengths) {
  BSTR text = SysAllocString(W("GameExplorer"));
  ok(text != nullptr, "SysAllocString failed\n");
  ok(SysStringLen(text) == 12, "got length %u\n", SysStringLen(text));
  ok(SysStringByteLen(text) == 24, "got byte length %u\n", SysStringByteLen(text));
  ok(text && text[12] == 0, "not terminated\n");
  SysFreeString(text);

  BSTR empty = SysAllocString(W(""));
  ok(empty != nullptr, "an empty string is a string\n");
  ok(SysStringLen(empty) == 0, "got length %u\n", SysStringLen(empty));
  SysFreeString(empty);

  ok(SysAllocString(nullptr) == nullptr, "a null string gives no BSTR\n");
  ok(SysStringLen(nullptr) == 0, "a null BSTR has length 0\n");

  BSTR counted = SysAllocStringLen(W("ab\0cd"), 5);
  ok(SysStringLen(counted) == 5, "got length %u\n", SysStringLen(counted));
  ok(counted && counted[3] == W('c'), "embedded terminator lost\n");
  SysFreeString(counted);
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
  const GUID guid = {0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};
  WCHAR text[64];
  int written = StringFromGUID2(guid, text, 64);
  ok(written == 39, "got %d\n", written);
  ok(conformance::SameText(text, W("{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}")), "got %s\n",
     conformance::Narrow(text).c_str());
  ok(StringFromGUID2(guid, text, 38) == 0, "a buffer of 38 units is too small\n");
}
