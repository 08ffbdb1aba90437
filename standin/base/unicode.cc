#include "standin/base/unicode.h"

#include <cstdint>

#include "common/case_fold.h"

namespace standin {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;   // an undecodable host byte b is U+DC00 + b
constexpr char16_t kReplacement = 0xFFFD;  // what the DOM shows for an undecodable byte

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one well-formed UTF-8 sequence at text[at] (no overlong forms, no
// encoded surrogates, nothing above U+10FFFF).  Returns its length, or 0 when
// the byte at text[at] does not start one.
std::size_t DecodeOne(std::string_view text, std::size_t at, std::uint32_t* codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  std::size_t length;
  std::uint32_t value;
  std::uint32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 0;
  *codePoint = value;
  return length;
}

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Decodes UTF-8; a byte that does not start a well-formed sequence becomes
// the one unit `undecodable` gives for it, and decoding goes on at the next
// byte.
template <typename Undecodable>
std::u16string DecodeUtf8(std::string_view text, Undecodable undecodable) {
  // ASCII, which most names are, maps unit for unit.
  std::size_t at = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  std::u16string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at));
  if (at == text.size()) return out;
  out.reserve(text.size());
  while (at < text.size()) {
    std::uint32_t codePoint = 0;
    const std::size_t length = DecodeOne(text, at, &codePoint);
    if (length == 0) {
      out += undecodable(static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
      out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
      out += static_cast<char16_t>(codePoint);
    }
    at += length;
  }
  return out;
}

// Encodes UTF-16 into `out`.  An unpaired surrogate goes to `unpaired`, which
// appends what stands for it and returns true, or returns false to stop:
// then so does the encoding, with `out` incomplete.
template <typename Unpaired>
bool EncodeUtf16(std::u16string_view text, std::string& out, Unpaired unpaired) {
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  out.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
  if (ascii == text.size()) return true;
  out.reserve(text.size() + 2);
  for (std::size_t i = ascii; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
      AppendUtf8(out, unit);
    } else if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (!unpaired(static_cast<char16_t>(unit), out)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  return DecodeUtf8(text,
                    [](unsigned char byte) { return static_cast<char16_t>(kEscapeBase + byte); });
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  EncodeUtf16(text, out, [](char16_t unit, std::string& bytes) {
    if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      // An escaped host byte goes back as that byte.
      bytes += static_cast<char>(unit - kEscapeBase);
    } else {
      // Any other lone surrogate is written in the three-byte form UTF-8
      // would give it; it reads back as three escaped bytes.
      AppendUtf8(bytes, unit);
    }
    return true;
  });
  return out;
}

std::u16string Utf8ToUtf16Replacing(std::string_view text) {
  return DecodeUtf8(text, [](unsigned char) { return kReplacement; });
}

bool Utf16ToUtf8Strict(std::u16string_view text, std::string* out) {
  if (EncodeUtf16(text, *out, [](char16_t, std::string&) { return false; })) return true;
  out->clear();
  return false;
}

std::size_t WideLength(const WCHAR* text) {
  std::size_t length = 0;
  while (text[length]) ++length;
  return length;
}

char16_t FoldCase(char16_t unit) { return FoldCaseUnit(unit); }

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& unit : out) unit = FoldCase(unit);
  return out;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

}  // namespace standin
