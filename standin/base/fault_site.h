// What an armed fault (faults.h) means at the call site that takes it.  Every
// platform function of the stand-in takes its fault through one of these, so
// that a kind of fault means the same everywhere:
//   kFail         the call fails: a COM call returns the armed result; a
//                 Win32 call reports the code inside an armed 0x8007xxxx
//                 result, else its own usual failure code; an allocation
//                 returns nothing.
//   kOutOfMemory  the call's own allocation fails: E_OUTOFMEMORY,
//                 ERROR_NOT_ENOUGH_MEMORY, or an allocation returning nothing.
//   kNoInterface  a faulty server's creation: a COM call that hands out an
//                 object (an interface pointer, or a BSTR or VARIANT its
//                 caller then owns) reports S_OK and hands out nothing.
//                 Elsewhere (a call that hands out no object, a Win32 call,
//                 an allocation) the kind has no meaning: it is taken, so it
//                 is spent, and the call runs normally.
// A faulted call that hands out objects hands out none, whatever its result.
#pragma once

#include <optional>
#include <string_view>

#include "platform/win32.h"

namespace standin {

// What a COM call gives its caller besides its result.
enum class Yields {
  kNothing,  // nothing, or data written into the caller's own buffer
  kObject,   // an interface pointer, BSTR or VARIANT the caller owns afterwards
};

// For a call returning an HRESULT: the result to return at once, or nullopt
// to run the call.
std::optional<HRESULT> TakeHresultFault(std::string_view site, Yields yields);

// For a Win32 call: the error code it fails with (as its result or its last
// error), or nullopt to run the call.  `usual` is the call's own failure code.
std::optional<DWORD> TakeWin32Fault(std::string_view site, DWORD usual = ERROR_GEN_FAILURE);

// For an allocation (SysAllocString, GlobalAlloc): true when it fails.
bool TakeAllocationFault(std::string_view site);

// For a call with no way to fail (Sleep, GetCommandLineW): records that the
// site was reached and spends any fault armed there.
void TakeNoFault(std::string_view site);

}  // namespace standin
