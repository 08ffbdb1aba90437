#include "identity/guid_text.h"

#include <cstdint>
#include <cstring>

namespace {

bool IsSpace(WCHAR c) { return c == W(' ') || (c >= W('\t') && c <= W('\r')); }

int HexValue(WCHAR c) {
  if (c >= W('0') && c <= W('9')) return c - W('0');
  if (c >= W('a') && c <= W('f')) return c - W('a') + 10;
  if (c >= W('A') && c <= W('F')) return c - W('A') + 10;
  return -1;
}

// One "%<width>X" conversion at *text.  False when it reads no number; the
// text then stands where the conversion stopped.
bool ReadHexField(const WCHAR** text, int width, std::uint32_t* value) {
  const WCHAR* at = *text;
  while (IsSpace(*at)) ++at;  // white space does not count toward the width
  if (*at == 0) return false;

  bool negative = false;
  bool sawDigit = false;
  std::uint64_t magnitude = 0;
  if (*at == W('-') || *at == W('+')) {
    negative = *at == W('-');
    ++at;
    --width;
  }
  if (width != 0 && *at == W('0')) {
    // A leading 0 is a digit; an x after it is the base prefix and is taken
    // even when no digit follows it.
    sawDigit = true;
    ++at;
    --width;
    if (width != 0 && (*at == W('x') || *at == W('X'))) {
      ++at;
      --width;
    }
  }
  while (width != 0 && HexValue(*at) >= 0) {
    magnitude = magnitude * 16 + static_cast<std::uint64_t>(HexValue(*at));
    sawDigit = true;
    ++at;
    --width;
  }
  *text = at;
  if (!sawDigit) return false;
  // The number is converted as an unsigned long and kept in 32 bits; a minus
  // sign negates it modulo 2^32.
  std::uint32_t low = static_cast<std::uint32_t>(magnitude);
  *value = negative ? 0u - low : low;
  return true;
}

}  // namespace

HRESULT ParseGuidText(const WCHAR* text, GUID* instanceId) {
  if (!text || !instanceId) return E_INVALIDARG;

  // The pattern, one step a literal or a field width.
  static const int kWidths[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  static const WCHAR kBefore[11] = {W('{'), W('-'), W('-'), W('-'), 0, W('-'), 0, 0, 0, 0, 0};
  std::uint32_t fields[11] = {};
  int assigned = 0;
  const WCHAR* at = text;
  for (int field = 0; field < 11; ++field) {
    if (kBefore[field] != 0) {
      if (*at != kBefore[field]) break;
      ++at;
    }
    if (!ReadHexField(&at, kWidths[field], &fields[field])) break;
    ++assigned;
  }
  // The closing brace follows the last field and cannot change the count.

  if (assigned < 11) {
    std::memset(instanceId, 0, sizeof *instanceId);
    return E_FAIL;
  }
  instanceId->Data1 = fields[0];
  instanceId->Data2 = static_cast<std::uint16_t>(fields[1]);
  instanceId->Data3 = static_cast<std::uint16_t>(fields[2]);
  for (int i = 0; i < 8; ++i) instanceId->Data4[i] = static_cast<std::uint8_t>(fields[3 + i]);
  return S_OK;
}
