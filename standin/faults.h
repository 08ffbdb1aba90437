// Fault injection for tests.  Every platform function of the stand-in asks
// TakeFault with its Windows name on entry; a test arms faults beforehand.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace standin {

enum class FaultKind {
  kFail,          // the call fails with the armed result (or the function's failure value)
  kNoInterface,   // a creation reports success but yields no interface
  kOutOfMemory,   // an allocation fails
};

struct Fault {
  FaultKind kind;
  HRESULT result;
};

// After `skip` further calls of `site` pass untouched, the next `count` calls
// take the fault.  Sites are the Windows function names ("CoCreateInstance").
void InjectFault(std::string_view site, HRESULT result, int count = 1, int skip = 0);
void InjectNoInterface(std::string_view site, int count = 1, int skip = 0);
void InjectOutOfMemory(std::string_view site, int count = 1, int skip = 0);
void ClearFaults();

// The Win32 error a failing call reports for `fault`: the code inside an
// armed 0x8007xxxx result, ERROR_NOT_ENOUGH_MEMORY for an allocation fault,
// else `usual`.
DWORD FaultWin32Error(const Fault& fault, DWORD usual = ERROR_GEN_FAILURE);

// Called by the platform function named `site`; records that the site was
// reached and returns the fault to act on, if one is armed.
std::optional<Fault> TakeFault(std::string_view site);

// Recording of the sites reached (off unless asked for, since it costs a
// lock per call), and the sites reached since the last reset, sorted.
void RecordCallSites(bool record);
std::vector<std::string> CallSitesSeen();
void ResetCallSitesSeen();

}  // namespace standin
