#include "common/run_log.h"

#include <cstring>

#include "common/version.h"

namespace {

#define WIDE_TEXT(text) W(text)

constexpr std::size_t kLineSize = 1024;
constexpr std::size_t kMessageSize = 512;
constexpr std::size_t kDirectorySize = 1024;

// WMI's results, whose texts live in WMI's own module rather than the
// system's message table: their names at least.
struct NamedResult {
  std::uint32_t result;
  const WCHAR* name;
};
const NamedResult kWmiResults[] = {
    {0x80041001u, W("WBEM_E_FAILED")},        {0x80041002u, W("WBEM_E_NOT_FOUND")},
    {0x80041003u, W("WBEM_E_ACCESS_DENIED")}, {0x8004100Eu, W("WBEM_E_INVALID_NAMESPACE")},
    {0x80041010u, W("WBEM_E_INVALID_CLASS")}, {0x80041017u, W("WBEM_E_INVALID_QUERY")},
};

// The open log, or null; and whether it is written in UTF-16LE.
HANDLE g_log = nullptr;
bool g_utf16 = true;
bool g_appending = false;  // the file held earlier runs' lines

void TurnOff() {
  if (g_log) CloseHandle(g_log);
  g_log = nullptr;
}

// Writes all of `bytes`; a write that fails (a full disk) ends the log.
void WriteBytes(const void* bytes, DWORD size) {
  if (!g_log || size == 0) return;
  DWORD written = 0;
  if (!WriteFile(g_log, bytes, size, &written, nullptr) || written != size) TurnOff();
}

// UTF-16 to UTF-8, a lone surrogate written as U+FFFD.  Returns the bytes
// used in `out` (at most 3 per unit).
std::size_t ToUtf8(const WCHAR* text, std::size_t length, unsigned char* out) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(text[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length &&
        static_cast<std::uint16_t>(text[i + 1]) >= 0xDC00 &&
        static_cast<std::uint16_t>(text[i + 1]) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(text[++i]) - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out[used++] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
      out[used++] = static_cast<unsigned char>(0xC0 | (c >> 6));
      out[used++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[used++] = static_cast<unsigned char>(0xE0 | (c >> 12));
      out[used++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      out[used++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      out[used++] = static_cast<unsigned char>(0xF0 | (c >> 18));
      out[used++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      out[used++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      out[used++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
  }
  return used;
}

// Writes `text` and a line end, in the log's encoding.  Line ends inside
// the text (a message box's, a name's) become spaces: one step, one line.
void WriteLine(const WCHAR* text) {
  if (!g_log) return;
  WCHAR line[kLineSize + 2];
  std::size_t length = 0;
  for (; length < kLineSize - 1 && text[length] != 0; ++length) {
    const WCHAR unit = text[length];
    line[length] = unit == W('\r') || unit == W('\n') ? W(' ') : unit;
  }
  line[length++] = W('\r');
  line[length++] = W('\n');
  if (g_utf16) {
    unsigned char bytes[(kLineSize + 2) * 2];
    for (std::size_t i = 0; i < length; ++i) {
      const auto unit = static_cast<std::uint16_t>(line[i]);
      bytes[2 * i] = static_cast<unsigned char>(unit & 0xFF);
      bytes[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
    }
    WriteBytes(bytes, static_cast<DWORD>(length * 2));
  } else {
    unsigned char bytes[(kLineSize + 2) * 3];
    WriteBytes(bytes, static_cast<DWORD>(ToUtf8(line, length, bytes)));
  }
}

// The braced, upper-case form StringFromGUID2 writes: 38 units.
void WriteGuidText(const GUID& guid, WCHAR* text) {
  const auto digit = [](unsigned value) {
    return static_cast<WCHAR>(value < 10 ? W('0') + value : W('A') + value - 10);
  };
  std::size_t at = 0;
  text[at++] = W('{');
  const auto put = [&](std::uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) text[at++] = digit((value >> (4 * i)) & 0xFu);
  };
  put(guid.Data1, 8);
  text[at++] = W('-');
  put(guid.Data2, 4);
  text[at++] = W('-');
  put(guid.Data3, 4);
  text[at++] = W('-');
  put(guid.Data4[0], 2);
  put(guid.Data4[1], 2);
  text[at++] = W('-');
  for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
  text[at++] = W('}');
  text[at] = 0;
}

void AppendHex(WCHAR* text, std::size_t size, std::uint32_t value) {
  WCHAR hex[11] = {W('0'), W('x')};
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t digit = (value >> (28 - 4 * i)) & 0xF;
    hex[2 + i] = static_cast<WCHAR>(digit < 10 ? W('0') + digit : W('A') + digit - 10);
  }
  hex[10] = 0;
  BoundedAppend(text, size, hex);
}

// Two digits (or more), with a leading zero: 7 gives "07".
void AppendPadded(WCHAR* text, std::size_t size, int value, int width) {
  WCHAR digits[12];
  BoundedPrint(digits, 12, W("%d"), static_cast<std::int32_t>(value));
  std::size_t length = 0;
  BoundedLength(digits, 12, &length);
  for (int i = static_cast<int>(length); i < width; ++i) BoundedAppend(text, size, W("0"));
  BoundedAppend(text, size, digits);
}

void AppendClock(WCHAR* text, std::size_t size, const SYSTEMTIME& now) {
  AppendPadded(text, size, now.wHour, 2);
  BoundedAppend(text, size, W(":"));
  AppendPadded(text, size, now.wMinute, 2);
  BoundedAppend(text, size, W(":"));
  AppendPadded(text, size, now.wSecond, 2);
  BoundedAppend(text, size, W("."));
  AppendPadded(text, size, now.wMilliseconds, 3);
}

// The line's start: the time of day.
void StartLine(WCHAR* line) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  line[0] = 0;
  AppendClock(line, kLineSize, now);
  BoundedAppend(line, kLineSize, W("  "));
}

void AppendFormatted(WCHAR* line, const WCHAR* format,
                     std::initializer_list<FormatArgument> arguments) {
  std::size_t used = 0;
  BoundedLength(line, kLineSize, &used);
  // A cut line is still written: its start says what the step was.
  BoundedPrintList(line + used, kLineSize - used, format, arguments);
}

// The system's text for `result`: for a Win32 error inside an HRESULT the
// error's own message, else the HRESULT's; empty when the system has none.
void AppendSystemText(WCHAR* line, HRESULT result) {
  const auto value = static_cast<std::uint32_t>(result);
  if (result > 0) {
    BoundedAppend(line, kLineSize,
                  result == S_FALSE ? W(" (S_FALSE, a success)") : W(" (a success)"));
    return;
  }
  const DWORD code = (value & 0xFFFF0000u) == 0x80070000u ? (value & 0xFFFFu) : value;
  WCHAR message[kMessageSize];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     message, static_cast<DWORD>(kMessageSize), nullptr);
  if (length == 0 || length >= kMessageSize) {
    BoundedAppend(line, kLineSize, W(" (the system has no text for it"));
    for (const NamedResult& known : kWmiResults) {
      if (known.result == value) {
        BoundedAppend(line, kLineSize, W("; WMI's "));
        BoundedAppend(line, kLineSize, known.name);
      }
    }
    BoundedAppend(line, kLineSize, W(")"));
    return;
  }
  // Windows ends its messages with a line end, sometimes with a space.
  DWORD end = length;
  while (end > 0 && (message[end - 1] == W('\r') || message[end - 1] == W('\n') ||
                     message[end - 1] == W(' ') || message[end - 1] == W('\t'))) {
    --end;
  }
  message[end] = 0;
  BoundedAppend(line, kLineSize, W(" "));
  BoundedAppend(line, kLineSize, message);
}

// Chooses the encoding of the file just opened: a new or empty file gets
// UTF-16LE's byte order mark; an existing one keeps what it holds.
bool ChooseEncoding() {
  DWORD high = 0;
  // A file of 4 GiB - 1 bytes has the size that also means failure: the
  // last error tells them apart.
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetFileSize(g_log, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
  g_appending = size != 0 || high != 0;
  if (!g_appending) {
    static const unsigned char kByteOrderMark[] = {0xFF, 0xFE};
    g_utf16 = true;
    WriteBytes(kByteOrderMark, sizeof kByteOrderMark);
    return g_log != nullptr;
  }
  unsigned char start[2] = {0, 0};
  DWORD read = 0;
  if (!ReadFile(g_log, start, sizeof start, &read, nullptr)) return false;
  g_utf16 = read == 2 && start[0] == 0xFF && start[1] == 0xFE;
  // A UTF-16 file cut inside a unit (a disk that filled up) is brought back
  // in step, so that the lines after it read.
  if (g_utf16 && (size & 1u) != 0) {
    static const unsigned char kPad = 0;
    WriteBytes(&kPad, 1);
  }
  return g_log != nullptr;
}

void WriteHeader() {
  WCHAR line[kLineSize];
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (g_appending) WriteLine(W(""));
  BoundedCopy(line, kLineSize, W("==== Quorvane ") WIDE_TEXT(QUORVANE_VERSION_TEXT) W(", "));
  AppendPadded(line, kLineSize, now.wYear, 4);
  BoundedAppend(line, kLineSize, W("-"));
  AppendPadded(line, kLineSize, now.wMonth, 2);
  BoundedAppend(line, kLineSize, W("-"));
  AppendPadded(line, kLineSize, now.wDay, 2);
  BoundedAppend(line, kLineSize, W(" "));
  AppendClock(line, kLineSize, now);
  BoundedAppend(line, kLineSize, W(" local time"));
  WriteLine(line);

  const WCHAR* commandLine = GetCommandLineW();
  BoundedPrint(line, kLineSize, W("Command line: %s"), commandLine ? commandLine : W(""));
  WriteLine(line);

  OSVERSIONINFOW version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version)) {
    // Windows 8 and later name no service pack.
    BoundedPrint(line, kLineSize, W("Windows: %d.%d build %d%s%s"),
                 static_cast<std::int32_t>(version.dwMajorVersion),
                 static_cast<std::int32_t>(version.dwMinorVersion),
                 static_cast<std::int32_t>(version.dwBuildNumber),
                 version.szCSDVersion[0] ? W(" ") : W(""),
                 static_cast<const WCHAR*>(version.szCSDVersion));
  } else {
    BoundedCopy(line, kLineSize, W("Windows: version unknown"));
  }
  WriteLine(line);

  BOOL wow64 = FALSE;
  const bool knowsWow64 = IsWow64Process(GetCurrentProcess(), &wow64) != FALSE;
  // A process under WOW64 is a 32-bit one, whatever it was built as here.
  const std::int32_t bits = wow64 ? 32 : static_cast<std::int32_t>(sizeof(void*) * 8);
  BoundedPrint(line, kLineSize, W("Process: %d-bit, %s; administrator rights: %s"), bits,
               !knowsWow64 ? W("WOW64 unknown")
               : wow64     ? W("under WOW64")
                           : W("not under WOW64"),
               IsUserAnAdmin() ? W("yes") : W("no"));
  WriteLine(line);

  WCHAR directory[kDirectorySize];
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(kDirectorySize), directory);
  if (length == 0 || length >= kDirectorySize) directory[0] = 0;
  BoundedPrint(line, kLineSize, W("Current directory: %s"), static_cast<const WCHAR*>(directory));
  WriteLine(line);
}

}  // namespace

// Every public function keeps the thread's last error across the log's own
// calls, so that logging a step leaves the platform's state as the step
// left it.

void OpenRunLog(const WCHAR* path) {
  const DWORD lastError = GetLastError();
  TurnOff();
  HANDLE file = path && path[0] != 0 ? CreateFileW(path, GENERIC_READ | FILE_APPEND_DATA,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                                     : INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE && file) {
    g_log = file;
    if (GetFileType(file) == FILE_TYPE_DISK && ChooseEncoding()) {
      WriteHeader();
    } else {
      TurnOff();
    }
  }
  SetLastError(lastError);
}

void CloseRunLog(int exitStatus) {
  if (!g_log) return;
  const DWORD lastError = GetLastError();
  LogStep(W("Exit status %d"), static_cast<std::int32_t>(exitStatus));
  TurnOff();
  SetLastError(lastError);
}

bool RunLogIsOn() { return g_log != nullptr; }

void LogStepList(const WCHAR* format, std::initializer_list<FormatArgument> arguments) {
  if (!g_log || !format) return;
  const DWORD lastError = GetLastError();
  WCHAR line[kLineSize];
  StartLine(line);
  AppendFormatted(line, format, arguments);
  WriteLine(line);
  SetLastError(lastError);
}

void LogResultList(HRESULT result, const WCHAR* format,
                   std::initializer_list<FormatArgument> arguments) {
  if (!g_log || !format) return;
  const DWORD lastError = GetLastError();
  WCHAR line[kLineSize];
  StartLine(line);
  AppendFormatted(line, format, arguments);
  BoundedAppend(line, kLineSize, W(": "));
  AppendHex(line, kLineSize, static_cast<std::uint32_t>(result));
  AppendSystemText(line, result);
  WriteLine(line);
  SetLastError(lastError);
}

void LogInstanceId(const GUID& instanceId, const WCHAR* where) {
  if (!g_log) return;
  // Written here rather than by the platform, so that logging calls nothing
  // the steps themselves call.
  WCHAR idText[40];
  WriteGuidText(instanceId, idText);
  LogStep(W("Instance ID %s: %s"), static_cast<const WCHAR*>(idText), where ? where : W(""));
}
