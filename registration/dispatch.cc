#include "registration/dispatch.h"

#include "gdf/primary_task.h"
#include "registration/explorer_route.h"
#include "registration/upgrade_route.h"

namespace {

// Creates the Games Explorer with interface `iid`; null when the system does
// not offer it, whatever the creation reported.
template <typename Interface>
Interface* CreateGameExplorer(REFIID iid) {
  Interface* explorer = nullptr;
  HRESULT result = CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, iid,
                                    reinterpret_cast<void**>(&explorer));
  if (FAILED(result)) return nullptr;
  return explorer;
}

}  // namespace

HRESULT RegisterGame(const WCHAR* modulePath, const WCHAR* installDirectory) {
  if (!modulePath || !installDirectory) return E_INVALIDARG;
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(result)) return result;

  bool hasPrimary = false;
  result = HasPrimaryPlayTask(modulePath, &hasPrimary);
  if (SUCCEEDED(result)) {
    IGameExplorer2* explorer2 =
        hasPrimary ? CreateGameExplorer<IGameExplorer2>(IID_IGameExplorer2) : nullptr;
    if (explorer2) {
      result = InstallWithExplorer2(modulePath, explorer2, installDirectory);
      explorer2->Release();
    } else if (IGameExplorer* explorer = CreateGameExplorer<IGameExplorer>(IID_IGameExplorer)) {
      result = InstallWithExplorer(explorer, installDirectory, modulePath);
      explorer->Release();
    } else {
      result = WriteUpgradeEntry(modulePath, installDirectory);
    }
  }
  CoUninitialize();
  return result;
}

HRESULT UnregisterGame(const WCHAR* modulePath) {
  if (!modulePath) return E_INVALIDARG;
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(result)) return result;

  bool hasPrimary = false;
  result = HasPrimaryPlayTask(modulePath, &hasPrimary);
  if (SUCCEEDED(result)) {
    IGameExplorer2* explorer2 =
        hasPrimary ? CreateGameExplorer<IGameExplorer2>(IID_IGameExplorer2) : nullptr;
    if (explorer2) {
      result = explorer2->UninstallGame(modulePath);
      explorer2->Release();
    } else if (IGameExplorer* explorer = CreateGameExplorer<IGameExplorer>(IID_IGameExplorer)) {
      result = RemoveWithExplorer(modulePath, explorer);
      explorer->Release();
    } else {
      result = DeleteUpgradeEntry(modulePath);
    }
  }
  CoUninitialize();
  return result;
}

HRESULT InstallWithExplorer2(const WCHAR* modulePath, IGameExplorer2* explorer,
                             const WCHAR* installDirectory) {
  if (!modulePath || !explorer || !installDirectory) return E_INVALIDARG;
  BSTR modulePathCopy = SysAllocString(modulePath);
  BSTR installDirectoryCopy = SysAllocString(installDirectory);
  HRESULT result = E_FAIL;
  if (modulePathCopy && installDirectoryCopy) {
    result = explorer->InstallGame(modulePathCopy, installDirectoryCopy, GIS_ALL_USERS);
  }
  SysFreeString(installDirectoryCopy);
  SysFreeString(modulePathCopy);
  return result;
}
