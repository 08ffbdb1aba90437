// HRESULT_FROM_WIN32: Win32 error codes become 0x8007xxxx; an HRESULT and 0
// pass through unchanged.
#include "tests/conformance/conformance.h"

CONFORMANCE_TEST(hresult_from_win32) {
  struct Case {
    DWORD input;
    DWORD expected;
  };
  const Case cases[] = {
      {0, 0},
      {ERROR_FILE_NOT_FOUND, 0x80070002u},
      {ERROR_ACCESS_DENIED, 0x80070005u},
      {ERROR_NO_MORE_ITEMS, 0x80070103u},
      {0x80004005u, 0x80004005u},  // E_FAIL passes through
      {0x80070057u, 0x80070057u},  // E_INVALIDARG passes through
      {0x8007000Du, 0x8007000Du},
      {0x00012345u, 0x80072345u},  // only the low 16 bits of an error are kept
  };
  for (const Case& c : cases) {
    const auto got = static_cast<DWORD>(HRESULT_FROM_WIN32(c.input));
    ok(got == c.expected, "HRESULT_FROM_WIN32(%#x) got %#x, expected %#x\n",
       static_cast<unsigned>(c.input), static_cast<unsigned>(got),
       static_cast<unsigned>(c.expected));
  }
  const HRESULT failure = E_FAIL;
  ok(HRESULT_FROM_WIN32(failure) == E_FAIL, "an HRESULT variable got %#x\n",
     static_cast<unsigned>(HRESULT_FROM_WIN32(failure)));
}
