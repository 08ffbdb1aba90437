// gdfpack holds its messages, arguments and file names as UTF-8; the
// platform's text is WCHAR (UTF-16 on both targets).  The conversions
// between them, each platform's own.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace gdfpack {

using WideText = std::basic_string<WCHAR>;

std::string Utf8(std::basic_string_view<WCHAR> text);
WideText Wide(std::string_view utf8);

// Writes UTF-8 text to standard output or error: in a Windows console as
// its characters, whatever the console's code page; anywhere else as the
// bytes.
void WriteText(std::FILE* stream, const std::string& utf8);

}  // namespace gdfpack
