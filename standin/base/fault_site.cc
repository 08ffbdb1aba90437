/*
 * Turns a fault armed through faults.h into the answer for one sort of call: an HRESULT, a Win32
 * code or a failed allocation. Each function asks TakeFault once, before it looks at the kind, so
 * a kind with no meaning there is spent all the same.
 */
#include "standin/base/fault_site.h"

#include <cstdint>

#include "standin/base/faults.h"

namespace standin {

std::optional<HRESULT> TakeHresultFault(std::string_view site, Yields yields) {
  const std::optional<Fault> fault = TakeFault(site);
  if (!fault) return std::nullopt;
  switch (fault->kind) {
    case FaultKind::kFail:
      return fault->result;
    case FaultKind::kOutOfMemory:
      return E_OUTOFMEMORY;
    case FaultKind::kNoInterface:
      if (yields == Yields::kObject) return S_OK;
      return std::nullopt;
  }
  return E_FAIL;
}

std::optional<DWORD> TakeWin32Fault(std::string_view site, DWORD usual) {
  const std::optional<Fault> fault = TakeFault(site);
  if (!fault) return std::nullopt;
  switch (fault->kind) {
    case FaultKind::kFail: {
      const auto bits = static_cast<std::uint32_t>(fault->result);
      // An armed 0x80070005 gives 5. 0x80070000 holds code 0, which a caller would read as
      // success, so it gives `usual`, as E_ABORT does.
      if ((bits & 0xFFFF0000u) == 0x80070000u && (bits & 0xFFFFu) != 0) return bits & 0xFFFFu;
      return usual;
    }
    case FaultKind::kOutOfMemory:
      return ERROR_NOT_ENOUGH_MEMORY;
    case FaultKind::kNoInterface:
      return std::nullopt;
  }
  return usual;
}

bool TakeAllocationFault(std::string_view site) {
  const std::optional<Fault> fault = TakeFault(site);
  return fault && fault->kind != FaultKind::kNoInterface;
}

void TakeNoFault(std::string_view site) { TakeFault(site); }

}  // namespace standin
