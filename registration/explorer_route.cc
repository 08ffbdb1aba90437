#include "registration/explorer_route.h"

#include "identity/game_instance_lookup.h"
#include "tasks/task_reader.h"
#include "tasks/task_shortcut_store.h"

HRESULT InstallWithExplorer(IGameExplorer* explorer, const WCHAR* installDirectory,
                            const WCHAR* modulePath) {
  if (!explorer || !installDirectory || !modulePath) return E_INVALIDARG;

  BSTR modulePathCopy = SysAllocString(modulePath);
  BSTR installDirectoryCopy = SysAllocString(installDirectory);
  if (!modulePathCopy || !installDirectoryCopy) {
    SysFreeString(installDirectoryCopy);
    SysFreeString(modulePathCopy);
    return E_FAIL;
  }

  GUID instanceId = GUID_NULL;
  BOOL hasAccess = FALSE;
  HRESULT result = explorer->VerifyAccess(modulePathCopy, &hasAccess);
  // Without access the game is not added; its tasks are still attempted
  // and find no registration unless one is left from before.
  if (SUCCEEDED(result) && hasAccess) {
    result = explorer->AddGame(modulePathCopy, installDirectoryCopy, GIS_ALL_USERS, &instanceId);
  }
  SysFreeString(installDirectoryCopy);
  SysFreeString(modulePathCopy);
  if (FAILED(result)) return result;

  // Each task looks the instance ID up again by the module path.
  return CreateGameTasks(installDirectory, modulePath);
}

HRESULT RemoveWithExplorer(const WCHAR* modulePath, IGameExplorer* explorer) {
  if (!modulePath || !explorer) return E_INVALIDARG;

  // The task folders go first, while the registration that names them is
  // still there.
  HRESULT result = RemoveTaskFolders(modulePath);
  if (FAILED(result)) return result;

  GUID instanceId = GUID_NULL;
  result = FindGameInstanceId(modulePath, &instanceId);
  if (FAILED(result)) return result;
  return explorer->RemoveGame(instanceId);
}
