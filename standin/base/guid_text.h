// The braced text form of a GUID, {F7F1ED05-9F6D-47A2-AAAE-29D317C6F066},
// as the platform writes it (upper-case digits) and reads it back.
#pragma once

#include <string>
#include <string_view>

#include "standin/api/types.h"

namespace standin {

std::u16string GuidText(const GUID& guid);

// Reads exactly the 38-character braced form, digits in either case.
bool ParseGuid(std::u16string_view text, GUID* guid);

}  // namespace standin
