/*
 * Converts a GUID to its braced text and back. Both directions take the digits of Data1, Data2 and
 * Data3 from the most significant down and Data4 byte by byte, so what GuidText writes ParseGuid
 * reads back to the same GUID.
 */
#include "standin/base/guid_string.h"

#include <cstdio>
#include <cstring>

namespace standin {

std::u16string GuidText(const GUID& guid) {
  // The text takes 38 characters and a terminator, 39 in all.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  std::u16string result;
  for (const char* c = text; *c; ++c) result += static_cast<char16_t>(*c);
  return result;
}

bool ParseGuid(std::u16string_view text, GUID* guid) {
  if (text.size() != 38 || text[0] != u'{' || text[37] != u'}') return false;
  unsigned char bytes[16];
  std::size_t at = 1;
  for (int byte = 0; byte < 16; ++byte) {
    // These are the places of the four dashes. With the size checked above, 32 digits and 4 dashes
    // from index 1 end just before the brace at 37.
    if (at == 9 || at == 14 || at == 19 || at == 24) {
      if (text[at] != u'-') return false;
      ++at;
    }
    int value = 0;
    for (int digit = 0; digit < 2; ++digit) {
      char16_t c = text[at++];
      int nibble = c >= u'0' && c <= u'9'   ? c - u'0'
                   : c >= u'A' && c <= u'F' ? c - u'A' + 10
                   : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                            : -1;
      if (nibble < 0) return false;
      value = value * 16 + nibble;
    }
    bytes[byte] = static_cast<unsigned char>(value);
  }
  // The output is written only from here on, so refused text leaves it untouched.
  guid->Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                (std::uint32_t{bytes[2]} << 8) | bytes[3];
  guid->Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return true;
}

}  // namespace standin
