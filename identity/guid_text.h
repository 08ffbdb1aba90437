// Reading a GUID back from its braced text form.
#pragma once

#include "platform/win32.h"

// Reads `text` as "{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}" with the meaning
// of the standard formatted input: each field skips leading white space and
// takes an optional sign and an optional 0x prefix within its width; the
// literals must match.  S_OK when all eleven fields were read; E_FAIL with
// all sixteen bytes zero otherwise; E_INVALIDARG for a missing argument.
HRESULT ParseGuidText(const WCHAR* text, GUID* instanceId);
