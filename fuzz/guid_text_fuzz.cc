// Differential fuzzing of ParseGuidText against the C library's formatted
// input on the same text: they must agree on success and on every field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "identity/guid_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes are UTF-16 units; a terminator ends the text.
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size && text.size() < 256; i += 2) {
    char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  std::wstring wide(text.begin(), text.end());

  unsigned int f[11] = {};
  int count = std::swscanf(wide.c_str(), L"{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}", &f[0], &f[1],
                           &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10]);
  GUID guid;
  HRESULT result = ParseGuidText(text.c_str(), &guid);
  if ((result == S_OK) != (count == 11)) std::abort();
  if (count == 11) {
    GUID expected = {f[0], static_cast<std::uint16_t>(f[1]), static_cast<std::uint16_t>(f[2]), {}};
    for (int i = 0; i < 8; ++i) expected.Data4[i] = static_cast<std::uint8_t>(f[3 + i]);
    if (!(guid == expected)) std::abort();
  } else if (!(guid == GUID_NULL)) {
    std::abort();
  }
  return 0;
}
