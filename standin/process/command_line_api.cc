// The process's command line as Windows hands it out: GetCommandLineW and
// CommandLineToArgvW over the rules of command_line.h.
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/process/command_line.h"

namespace standin {
namespace {

// The Windows path of this program, as GetModuleFileNameW would give it.
std::u16string ProgramPath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
    return HostToWindowsPath(std::string_view(buffer, static_cast<std::size_t>(length)));
  }
  return ProcessArguments().empty() ? u"quorvane" : ProcessArguments().front();
}

}  // namespace
}  // namespace standin

LPWSTR GetCommandLineW() {
  // Cannot fail on Windows: a fault armed here is taken but changes nothing.
  standin::TakeNoFault("GetCommandLineW");
  LPWSTR line = standin::ProcessCommandLine();
  if (standin::TraceEnabled()) standin::TraceCall("GetCommandLineW", "", standin::TraceText(line));
  return line;
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  LPWSTR* result = nullptr;
  if (const std::optional<DWORD> fault =
          standin::TakeWin32Fault("CommandLineToArgvW", ERROR_NOT_ENOUGH_MEMORY)) {
    SetLastError(*fault);
  } else if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    std::vector<std::u16string> argv = standin::SplitCommandLine(standin::WideView(commandLine));
    if (argv.empty()) argv.push_back(standin::ProgramPath());
    // One block: the pointers (ended by NULL), then the terminated strings.
    const std::size_t pointerBytes = (argv.size() + 1) * sizeof(LPWSTR);
    std::size_t bytes = pointerBytes;
    for (const std::u16string& argument : argv) bytes += (argument.size() + 1) * sizeof(WCHAR);
    result = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
    if (result) {
      WCHAR* text =
          reinterpret_cast<WCHAR*>(reinterpret_cast<unsigned char*>(result) + pointerBytes);
      for (std::size_t i = 0; i < argv.size(); ++i) {
        result[i] = text;
        text = std::copy(argv[i].begin(), argv[i].end(), text);
        *text++ = 0;
      }
      result[argv.size()] = nullptr;
      *count = static_cast<int>(argv.size());
    }
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall(
        "CommandLineToArgvW", standin::TraceText(commandLine) + ", " + standin::TracePointer(count),
        result ? standin::TracePointer(result) + " (" + std::to_string(*count) + ")" : "NULL");
  }
  return result;
}
