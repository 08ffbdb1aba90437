// Conversions between the platform's UTF-16 and UTF-8, and the case folding
// Windows applies to names.
//
// Two pairs of conversions share one decoder and one encoder, and differ in
// what they make of text that is not valid:
// - Utf8ToUtf16 and Utf16ToUtf8, for the host's names and bytes: host to
//   UTF-16 to host is exact for any bytes.  A byte that is not part of valid
//   UTF-8 becomes the lone surrogate U+DC00 + byte and is written back as that
//   byte.  Valid UTF-16 round-trips exactly.
// - Utf8ToUtf16Replacing and Utf16ToUtf8Strict, for the XML DOM's text,
//   where UTF-8 must be valid: a byte that is not part of valid UTF-8 shows as
//   U+FFFD, and UTF-16 with an unpaired surrogate does not convert at all.
#pragma once

#include <string>
#include <string_view>

#include "standin/api/types.h"

namespace standin {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Each byte that does not start a well-formed UTF-8 sequence (overlong forms,
// encoded surrogates and code points above U+10FFFF are not well formed)
// becomes one U+FFFD.
std::u16string Utf8ToUtf16Replacing(std::string_view text);
// False, with `out` empty, for text with an unpaired surrogate.
bool Utf16ToUtf8Strict(std::u16string_view text, std::string* out);

// Length of a terminated UTF-16 string (no bound).
std::size_t WideLength(const WCHAR* text);
inline std::u16string_view WideView(const WCHAR* text) {
  return text ? std::u16string_view(text, WideLength(text)) : std::u16string_view();
}

// Upper-case folding as Windows compares names: the system's own table
// (common/case_fold.h, built for both targets), so that the stand-in and the
// tool fold every letter alike.
char16_t FoldCase(char16_t unit);
std::u16string FoldCase(std::u16string_view text);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);

// ASCII letters alone, as Windows compares drive letters and device names.
inline char16_t AsciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}
inline bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace standin
