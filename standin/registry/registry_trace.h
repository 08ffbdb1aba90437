// How one registry API call runs and shows in the trace: the fault armed at
// its site taken first (fault_site.h), then the call itself, then one trace
// line with its arguments and result, the key named by its path.
#pragma once

#include <new>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"

namespace standin {

// "2 ERROR_FILE_NOT_FOUND": the code with its name, where it has one.
std::string ResultText(LONG result);

// "HKEY_CURRENT_USER\Software\...", or "invalid 0x..." for no open handle.
std::string KeyText(HKEY key);

std::string AccessText(REGSAM access);

// Runs one call of `site`: an armed fault first, then the call itself (out
// of memory gives ERROR_NOT_ENOUGH_MEMORY); the trace gets the arguments
// (built only when tracing) and the result.
template <typename Body, typename Arguments>
LONG RegistryCall(const char* site, Body body, Arguments arguments) {
  LONG result;
  if (std::optional<DWORD> fault = TakeWin32Fault(site)) {
    result = static_cast<LONG>(*fault);
  } else {
    try {
      result = body();
    } catch (const std::bad_alloc&) {
      result = ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  if (TraceEnabled()) TraceCall(site, arguments(), ResultText(result));
  return result;
}

}  // namespace standin
