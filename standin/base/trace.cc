#include "standin/base/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "standin/base/guid_string.h"
#include "standin/base/unicode.h"

namespace standin {

namespace {

// The file comes from the environment once; tests may switch it.
std::mutex g_fileMutex;
std::string g_file;
std::atomic<bool> g_enabled{false};
std::once_flag g_fromEnvironment;

void ReadEnvironment() {
  const char* file = std::getenv("QUORVANE_TRACE");
  if (file && *file) {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    g_file = file;
    g_enabled.store(true);
  }
}

// Said once per process, on standard error, and tracing stops: the trace was
// asked for and cannot be had.
void ReportUnwritableTrace(const std::string& file, int error) {
  {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    if (g_file != file) return;  // switched meanwhile
    g_file.clear();
    g_enabled.store(false);
  }
  const std::string reason =
      error == ENXIO ? "it is a FIFO that nobody reads" : std::string(std::strerror(error));
  std::fprintf(stderr, "%s: QUORVANE_TRACE: cannot write the trace to %s: %s; tracing is off\n",
               program_invocation_short_name, file.c_str(), reason.c_str());
}

}  // namespace

bool TraceEnabled() {
  std::call_once(g_fromEnvironment, ReadEnvironment);
  return g_enabled.load(std::memory_order_relaxed);
}

std::string TraceFile() {
  std::call_once(g_fromEnvironment, ReadEnvironment);
  std::lock_guard<std::mutex> lock(g_fileMutex);
  return g_file;
}

void SetTraceFile(const std::string& file) {
  std::call_once(g_fromEnvironment, ReadEnvironment);
  std::lock_guard<std::mutex> lock(g_fileMutex);
  g_file = file;
  g_enabled.store(!file.empty());
}

void TraceCall(std::string_view function, std::string_view arguments, std::string_view result) {
  if (!TraceEnabled()) return;
  std::string file = TraceFile();
  if (file.empty()) return;
  std::string line = std::to_string(getpid());
  line += ' ';
  line += function;
  line += '(';
  line += arguments;
  line += ") = ";
  line += result;
  line += '\n';
  // One write per line on an O_APPEND descriptor keeps lines of concurrent
  // processes whole.  The open does not wait: a FIFO nobody reads fails at
  // once (ENXIO) instead of holding the program forever.
  int fd =
      open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    ReportUnwritableTrace(file, errno);
    return;
  }
  // Written as to any file: a reader that is slow to take a line is waited for.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

HRESULT TracedHresult(std::string_view function, std::string_view arguments, HRESULT result) {
  if (TraceEnabled()) TraceCall(function, arguments, TraceHex(static_cast<std::uint32_t>(result)));
  return result;
}

std::string TraceText(const WCHAR* text) {
  if (!TraceEnabled()) return {};
  if (!text) return "NULL";
  std::string out = "L\"";
  for (unsigned char c : Utf16ToUtf8(WideView(text))) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string TraceHex(std::uint32_t value) {
  if (!TraceEnabled()) return {};
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

std::string TracePointer(const void* pointer) {
  if (!TraceEnabled()) return {};
  if (!pointer) return "NULL";
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

std::string TraceGuid(const GUID& guid) {
  if (!TraceEnabled()) return {};
  return Utf16ToUtf8(GuidText(guid));
}

}  // namespace standin
