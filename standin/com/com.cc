// Apartments and object creation.  Each thread keeps its apartment model and
// a count of unbalanced initialisations; creation goes through a class table
// that follows the machine's edition.
//
// Faults, by site (fault_site.h); kFail returns the armed result and
// kOutOfMemory E_OUTOFMEMORY:
//   CoInitializeEx: the apartment is left as it was; kNoInterface is spent
//     without effect.
//   CoCreateInstance: kNoInterface succeeds without an object.  The out
//     pointer is null after any fault.
#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/com/com_classes.h"
#include "standin/com/com_counts.h"
#include "standin/machine/machine.h"

namespace {

struct Apartment {
  int count = 0;
  DWORD model = COINIT_MULTITHREADED;
};
thread_local Apartment t_apartment;

struct ComClass {
  const CLSID* clsid;
  bool (*offeredOn)(const standin::MachineSettings& settings);
  HRESULT (*create)(REFIID iid, void** object);
};

bool Always(const standin::MachineSettings&) { return true; }

const ComClass kClasses[] = {
    {&CLSID_DOMDocument, Always, standin::CreateDomDocument},
    {&CLSID_GameExplorer, standin::HasGamesExplorer, standin::CreateGameExplorer},
    {&CLSID_ShellLink, Always, standin::CreateShellLink},
    {&CLSID_WbemLocator, Always, standin::CreateWbemLocator},
};

}  // namespace

namespace standin {
int ComInitCount() { return t_apartment.count; }
}  // namespace standin

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
  HRESULT result;
  if (auto fault = standin::TakeHresultFault("CoInitializeEx", standin::Yields::kNothing)) {
    result = *fault;
  } else if (reserved) {
    result = E_INVALIDARG;
  } else {
    DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (t_apartment.count == 0) {
      t_apartment.model = model;
      t_apartment.count = 1;
      result = S_OK;
    } else if (t_apartment.model == model) {
      ++t_apartment.count;
      result = S_FALSE;
    } else {
      result = RPC_E_CHANGED_MODE;
    }
  }
  return standin::TracedHresult("CoInitializeEx", "NULL, " + standin::TraceHex(coInit), result);
}

void CoUninitialize() {
  if (t_apartment.count > 0) --t_apartment.count;
  if (standin::TraceEnabled())
    standin::TraceCall("CoUninitialize", "", std::to_string(t_apartment.count));
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object) {
  HRESULT result = S_OK;
  if (!object) {
    result = E_POINTER;
  } else {
    *object = nullptr;
    if (auto fault = standin::TakeHresultFault("CoCreateInstance", standin::Yields::kObject)) {
      result = *fault;
    } else if (t_apartment.count == 0) {
      result = CO_E_NOTINITIALIZED;
    } else if (outer) {
      result = CLASS_E_NOAGGREGATION;
    } else if (!(context & CLSCTX_INPROC_SERVER)) {
      result = REGDB_E_CLASSNOTREG;
    } else {
      result = REGDB_E_CLASSNOTREG;
      const standin::MachineSettings settings = standin::ReadSettings();
      for (const ComClass& entry : kClasses) {
        if (IsEqualCLSID(*entry.clsid, clsid) && entry.offeredOn(settings)) {
          result = entry.create(iid, object);
          break;
        }
      }
    }
  }
  return standin::TracedHresult("CoCreateInstance",
                                standin::TraceGuid(clsid) + ", " + standin::TracePointer(outer) +
                                    ", " + standin::TraceHex(context) + ", " +
                                    standin::TraceGuid(iid),
                                result);
}
