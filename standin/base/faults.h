// Fault injection for tests.  A test arms faults beforehand; every platform
// function of the stand-in takes the fault armed at its Windows name on entry,
// through fault_site.h, which also says what each kind means at each sort of
// call.  Each component's header lists its sites.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace standin {

enum class FaultKind {
  kFail,         // the call fails with the armed result (or the function's failure value)
  kNoInterface,  // a call handing out an object succeeds without one; ignored elsewhere
  kOutOfMemory,  // the call's own allocation fails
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

// Records that the site was reached and returns the fault armed there, if
// any.  Platform functions call it through fault_site.h.
std::optional<Fault> TakeFault(std::string_view site);

// Recording of the sites reached (off unless asked for, since it costs a
// lock per call), and the sites reached since the last reset, sorted.
void RecordCallSites(bool record);
std::vector<std::string> CallSitesSeen();
void ResetCallSitesSeen();

}  // namespace standin
