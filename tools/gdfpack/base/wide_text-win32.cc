// The conversions on Windows, by the system's own code page conversions
// (CP_UTF8, from Windows XP on).  Text that is not valid either way (an
// unpaired surrogate, bytes that are not UTF-8) has its faulty units
// replaced.  In a console, text is written as UTF-16 (WriteConsoleW): the
// console's code page may hold none of its characters, and before Windows 8
// a console set to UTF-8 miscounts what it was given.
#include "tools/gdfpack/base/wide_text.h"

namespace gdfpack {

std::string Utf8(std::basic_string_view<WCHAR> text) {
  if (text.empty()) return std::string();
  const int units = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), units, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

WideText Wide(std::string_view utf8) {
  if (utf8.empty()) return WideText();
  const int bytes = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
  if (size <= 0) return WideText();
  WideText text(static_cast<std::size_t>(size), W('\0'));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, text.data(), size);
  return text;
}

void WriteText(std::FILE* stream, const std::string& utf8) {
  HANDLE console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (stream != stdout && stream != stderr) console = nullptr;
  if (!console || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    std::fputs(utf8.c_str(), stream);
    return;
  }
  // What the C runtime holds for the console goes first.
  std::fflush(stream);
  const WideText text = Wide(utf8);
  DWORD written = 0;
  WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace gdfpack
