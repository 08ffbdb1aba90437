// The platform's GUID string: the braced form
// {F7F1ED05-9F6D-47A2-AAAE-29D317C6F066} as the platform writes it (StringFromGUID2: upper-case
// digits) and reads it (the exact form only: a GDF's gameID in any other form is CO_E_CLASSSTRING
// to the Games Explorer).  The one place the stand-in writes or reads GUID
// text: StringFromGUID2, the trace, the Games Explorer's registrations and
// WMI's InstanceID all go through it.  The tool's own reading of an instance
// ID (identity/guid_text.h, the one GUID text of the tool) is another rule, the C library's
// formatted input, which takes white space, signs and 0x prefixes that this one refuses; it is the
// system's, built for both targets.
#pragma once

#include <string>
#include <string_view>

#include "standin/api/types.h"

namespace standin {

std::u16string GuidText(const GUID& guid);

// Reads exactly the 38-character braced form, digits in either case.
bool ParseGuid(std::u16string_view text, GUID* guid);

}  // namespace standin
