#include "common/decimal.h"

namespace {

bool IsWhiteSpace(WCHAR unit) {
  return unit == W(' ') || unit == W('\t') || unit == W('\n') || unit == W('\v') ||
         unit == W('\f') || unit == W('\r');
}

}  // namespace

std::int32_t DecimalTextToInt(const WCHAR* text) {
  if (!text) return 0;
  const WCHAR* p = text;
  while (IsWhiteSpace(*p)) ++p;
  bool negative = false;
  if (*p == W('+') || *p == W('-')) {
    negative = *p == W('-');
    ++p;
  }
  // The magnitude is kept no larger than the one just past the range, so it
  // never overflows however many digits follow.
  const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
  std::uint32_t magnitude = 0;
  for (; *p >= W('0') && *p <= W('9'); ++p) {
    const std::uint32_t digit = static_cast<std::uint32_t>(*p - W('0'));
    if (magnitude > (limit - digit) / 10u) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10u + digit;
  }
  if (negative) {
    return magnitude == 2147483648u ? INT32_MIN : -static_cast<std::int32_t>(magnitude);
  }
  return static_cast<std::int32_t>(magnitude);
}
