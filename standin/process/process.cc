// Process basics: the current directory, message boxes and pauses.
//
// Faults, by site (fault_site.h):
//   GetCurrentDirectoryW, MessageBoxW: kFail returns 0 with the code inside
//     an armed 0x8007xxxx result, else ERROR_GEN_FAILURE; kOutOfMemory
//     returns 0 with ERROR_NOT_ENOUGH_MEMORY.  No box is shown.
//   Sleep cannot fail: a fault armed there is spent without effect.
//   kNoInterface is spent without effect.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/machine.h"
#include "standin/process/event_log.h"

namespace {

// The lines of a message, tabs opened up and line ends of any kind honoured.
std::vector<std::u32string> Lines(std::u16string_view text) {
  // Starting with one line means that empty text gives one empty row, and that back() here and
  // front() in DrawBox have an element to return.
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // Joins a surrogate pair so that one element is one code point, which is what DrawBox counts
    // for its widths. 0xD83C and 0xDFAE give 0x10000 + 0xF000 + 0x3AE = 0x1F3AE. A surrogate
    // without its partner is kept as it is.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (unit == U'\r') {
      // Skips the second half of "\r\n", which would otherwise add an extra empty line.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.emplace_back();
    } else if (unit == U'\n') {
      lines.emplace_back();
    } else if (unit == U'\t') {
      lines.back() += U"    ";
    } else {
      // Other control characters become a space, since written raw they could break up the frame.
      lines.back() += unit < 0x20 ? U' ' : unit;
    }
  }
  return lines;
}

// Undoes the joining in Lines, because Utf16ToUtf8 takes UTF-16: 0x1F3AE becomes 0xD83C and 0xDFAE
// again.
std::string ToUtf8(const std::u32string& text) {
  std::u16string units;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return standin::Utf16ToUtf8(units);
}

// The piece is a string, not a char, because a box-drawing character takes several bytes in UTF-8.
std::string Repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

const char* IconLabel(UINT type) {
  // The mask keeps the icon bits and drops the button and other flags that share type.
  switch (type & 0xF0u) {
    case MB_ICONERROR:
      return "(x) ";
    case MB_ICONWARNING:
      return "(!) ";
    case MB_ICONINFORMATION:
      return "(i) ";
    default:
      return "";
  }
}

// The box as it appears on standard error:
//   ┌─────────────────┐
//   │ (x) Caption     │
//   ├─────────────────┤
//   │ Text            │
//   │          [ OK ] │
//   └─────────────────┘
std::string DrawBox(const std::u16string& caption, const std::u16string& text, UINT type) {
  // The title has a single row, so the caption is cut at its first line end; the icon label is
  // added first and counts towards the width.
  const std::u32string title = Lines(standin::Utf8ToUtf16(IconLabel(type)) + caption).front();
  const std::vector<std::u32string> body = Lines(text);
  const std::u32string button = U"[ OK ]";
  // Ends up as the longest of title, button and body lines, so the subtraction in row cannot wrap
  // below zero.
  std::size_t width = std::max(title.size(), button.size());
  for (const std::u32string& line : body) width = std::max(width, line.size());

  const auto row = [&](const std::u32string& line, bool right) {
    const std::string padding(width - line.size(), ' ');
    return "\u2502 " + (right ? padding + ToUtf8(line) : ToUtf8(line) + padding) + " \u2502\n";
  };
  // The extra 2 covers the blank on either side of a row's text. With the title "Usage" and the
  // text "Hi", the button sets the width to 6 and the rule is 8 long.
  const std::string rule = Repeat("\u2500", width + 2);
  std::string box = "\u250C" + rule + "\u2510\n";
  box += row(title, false);
  box += "\u251C" + rule + "\u2524\n";
  for (const std::u32string& line : body) box += row(line, false);
  box += row(button, true);
  box += "\u2514" + rule + "\u2518\n";
  return box;
}

}  // namespace

// The result has two meanings: the length without terminator when the path was copied, or the size
// needed with terminator when it was not. For C:\Game, 7 units long, a size of 8 copies and
// returns 7, while a size of 7 or a null buffer returns 8 and writes nothing.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  DWORD result = 0;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("GetCurrentDirectoryW")) {
    SetLastError(*fault);
  } else {
    const std::u16string directory = standin::CurrentWindowsDirectory();
    if (directory.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
    } else if (buffer && size > directory.size()) {
      std::copy(directory.begin(), directory.end(), buffer);
      buffer[directory.size()] = 0;
      result = static_cast<DWORD>(directory.size());
    } else {
      result = static_cast<DWORD>(directory.size() + 1);
    }
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("GetCurrentDirectoryW",
                       std::to_string(size) + ", " + standin::TracePointer(buffer),
                       std::to_string(result));
  }
  return result;
}

// Waits for nobody: the box is drawn and logged, and IDOK is returned at once whatever buttons
// type asks for. An armed fault returns 0 and leaves no log entry.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  int result = 0;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("MessageBoxW")) {
    SetLastError(*fault);
  } else {
    // Windows captions an untitled box "Error".
    const std::u16string title(caption ? standin::WideView(caption) : u"Error");
    const std::u16string message(standin::WideView(text));
    const std::string box = DrawBox(title, message, type);
    std::fwrite(box.data(), 1, box.size(), stderr);
    std::fflush(stderr);
    // Comes after the box is written, so the message has been shown even if logging throws.
    standin::AppendEvent("MessageBox", standin::Utf16ToUtf8(title), standin::Utf16ToUtf8(message));
    result = IDOK;
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("MessageBoxW",
                       standin::TracePointer(owner) + ", " + standin::TraceText(text) + ", " +
                           standin::TraceText(caption) + ", " + standin::TraceHex(type),
                       std::to_string(result));
  }
  return result;
}

void Sleep(DWORD milliseconds) {
  // Sleep cannot fail: a fault armed here is taken but changes nothing.
  standin::TakeNoFault("Sleep");
  const bool skipped = standin::ReadSettings().skipPause;
  // Logged with the requested time even when the pause is skipped.
  standin::AppendEvent("Sleep", "", std::to_string(milliseconds));
  if (standin::TraceEnabled()) {
    standin::TraceCall("Sleep", std::to_string(milliseconds), skipped ? "skipped" : "slept");
  }
  // The wait comes last, so the log entry and the trace are already there while the program
  // pauses.
  if (!skipped) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
