// The conversions on the stand-in, whose own host-name conversions are
// exact both ways.
#include "tools/gdfpack/base/wide_text.h"

#include "standin/base/unicode.h"

namespace gdfpack {

std::string Utf8(std::basic_string_view<WCHAR> text) { return standin::Utf16ToUtf8(text); }

WideText Wide(std::string_view utf8) { return standin::Utf8ToUtf16(utf8); }

void WriteText(std::FILE* stream, const std::string& utf8) { std::fputs(utf8.c_str(), stream); }

}  // namespace gdfpack
