// Decimal text to a signed 32-bit integer, saturating at the ends of the
// range: leading white space skipped, an optional sign, then ASCII digits up
// to the first other character.  Text without digits gives 0.
#pragma once

#include <cstdint>

#include "platform/win32.h"

std::int32_t DecimalTextToInt(const WCHAR* text);
