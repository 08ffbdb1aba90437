/*
 * Registers or removes a game through whichever mechanism the system offers when the call is made.
 * Both dispatchers run in the same order: check the arguments, initialise COM, probe the GDF, try
 * the two Games Explorer interfaces, and fall back to the registry. The interface is released
 * before COM is shut down, and each successful initialisation is matched by one CoUninitialize on
 * the common way out. What the chosen route returns goes back to the caller unchanged.
 */
#include "registration/dispatch.h"

#include "common/install_scope.h"
#include "common/run_log.h"
#include "gdf/primary_task.h"
#include "registration/explorer_route.h"
#include "registration/upgrade_route.h"

namespace {

// Creates the Games Explorer with interface `iid`; null when the system does
// not offer it, whatever the creation reported.
template <typename Interface>
Interface* CreateGameExplorer(REFIID iid, const WCHAR* name) {
  // Starts null because a creation can report success and still store nothing. Callers test only
  // this pointer, so the reason for a refusal is kept in the log alone.
  Interface* explorer = nullptr;
  HRESULT result = CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, iid,
                                    reinterpret_cast<void**>(&explorer));
  if (FAILED(result)) {
    LogResult(result, W("Games Explorer with %s: not created"), name);
    return nullptr;
  }
  if (explorer) {
    LogResult(result, W("Games Explorer with %s: created"), name);
  } else {
    LogResult(result, W("Games Explorer with %s: creation gave no interface"), name);
  }
  return explorer;
}

// The interfaces the dispatch asks for, in its order.
IGameExplorer2* CreateExplorer2(bool hasPrimary) {
  // Null here looks to the caller like a refused creation, so it moves on to IGameExplorer without
  // a needless CoCreateInstance.
  if (!hasPrimary) {
    LogStep(W("IGameExplorer2 not asked for: the GDF declares no primary play task"));
    return nullptr;
  }
  return CreateGameExplorer<IGameExplorer2>(IID_IGameExplorer2, W("IGameExplorer2"));
}

IGameExplorer* CreateExplorer() {
  return CreateGameExplorer<IGameExplorer>(IID_IGameExplorer, W("IGameExplorer"));
}

}  // namespace

HRESULT RegisterGame(const WCHAR* modulePath, const WCHAR* installDirectory,
                     GAME_INSTALL_SCOPE scope) {
  if (!modulePath || !installDirectory) return E_INVALIDARG;
  // S_FALSE, for a thread already initialised in this mode, counts as success and still needs its
  // CoUninitialize. A failure such as RPC_E_CHANGED_MODE must not be followed by one.
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(result)) {
    LogResult(result, W("COM not initialised: nothing registered"));
    return result;
  }

  bool hasPrimary = false;
  result = HasPrimaryPlayTask(modulePath, &hasPrimary);
  if (FAILED(result)) LogResult(result, W("GDF unusable: nothing registered"));
  if (SUCCEEDED(result)) {
    IGameExplorer2* explorer2 = CreateExplorer2(hasPrimary);
    // The pointer alone picks the route. Once it is taken, a failure such as E_ACCESSDENIED is
    // returned and the next mechanism is not tried.
    if (explorer2) {
      LogStep(W("Route: Games Explorer, IGameExplorer2"));
      result = InstallWithExplorer2(modulePath, explorer2, installDirectory, scope);
      explorer2->Release();
    } else if (IGameExplorer* explorer = CreateExplorer()) {
      LogStep(W("Route: Games Explorer, IGameExplorer, with the tool's task shortcuts"));
      // The directory comes before the module path here, the reverse of InstallWithExplorer2. Both
      // are WCHAR strings, so the compiler would accept them swapped.
      result = InstallWithExplorer(explorer, installDirectory, modulePath, scope);
      explorer->Release();
    } else {
      LogStep(W("Route: no Games Explorer, upgrade registry entry and task shortcuts"));
      result = WriteUpgradeEntry(modulePath, installDirectory, scope);
    }
  }
  CoUninitialize();
  return result;
}

HRESULT UnregisterGame(const WCHAR* modulePath, GAME_INSTALL_SCOPE scope) {
  if (!modulePath) return E_INVALIDARG;
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(result)) {
    LogResult(result, W("COM not initialised: nothing removed"));
    return result;
  }

  bool hasPrimary = false;
  result = HasPrimaryPlayTask(modulePath, &hasPrimary);
  if (FAILED(result)) LogResult(result, W("GDF unusable: nothing removed"));
  if (SUCCEEDED(result)) {
    // The route is chosen afresh from the GDF and the interfaces available now. Nothing records
    // which route the installation took.
    IGameExplorer2* explorer2 = CreateExplorer2(hasPrimary);
    if (explorer2) {
      LogStep(W("Route: Games Explorer, IGameExplorer2"));
      // The scope plays no part on this route, since UninstallGame takes only the path.
      result = explorer2->UninstallGame(modulePath);
      LogResult(result, W("IGameExplorer2::UninstallGame(%s)"), modulePath);
      explorer2->Release();
    } else if (IGameExplorer* explorer = CreateExplorer()) {
      LogStep(W("Route: Games Explorer, IGameExplorer, with the tool's task shortcuts"));
      result = RemoveWithExplorer(modulePath, explorer, scope);
      explorer->Release();
    } else {
      LogStep(W("Route: no Games Explorer, upgrade registry entries and task shortcuts"));
      result = DeleteUpgradeEntry(modulePath, scope);
    }
  }
  CoUninitialize();
  return result;
}

HRESULT InstallWithExplorer2(const WCHAR* modulePath, IGameExplorer2* explorer,
                             const WCHAR* installDirectory, GAME_INSTALL_SCOPE scope) {
  if (!modulePath || !explorer || !installDirectory) return E_INVALIDARG;
  BSTR modulePathCopy = SysAllocString(modulePath);
  BSTR installDirectoryCopy = SysAllocString(installDirectory);
  // Stays E_FAIL when either copy could not be made, as the explorer is then never called.
  HRESULT result = E_FAIL;
  if (modulePathCopy && installDirectoryCopy) {
    result = explorer->InstallGame(modulePathCopy, installDirectoryCopy, scope);
    LogResult(result, W("IGameExplorer2::InstallGame(%s, %s, %s)"), modulePath, installDirectory,
              InstallScopeName(scope));
  } else {
    LogStep(W("No memory for the paths' copies: IGameExplorer2::InstallGame not called"));
  }
  // SysFreeString accepts null, so both calls are right whichever allocation failed.
  SysFreeString(installDirectoryCopy);
  SysFreeString(modulePathCopy);
  return result;
}
