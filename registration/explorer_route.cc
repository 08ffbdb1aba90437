#include "registration/explorer_route.h"

#include "common/install_scope.h"
#include "common/run_log.h"
#include "identity/game_instance_lookup.h"
#include "tasks/task_reader.h"
#include "tasks/task_shortcut_store.h"

HRESULT InstallWithExplorer(IGameExplorer* explorer, const WCHAR* installDirectory,
                            const WCHAR* modulePath, GAME_INSTALL_SCOPE scope) {
  if (!explorer || !installDirectory || !modulePath) return E_INVALIDARG;

  BSTR modulePathCopy = SysAllocString(modulePath);
  BSTR installDirectoryCopy = SysAllocString(installDirectory);
  if (!modulePathCopy || !installDirectoryCopy) {
    LogStep(W("No memory for the paths' copies: nothing registered"));
    SysFreeString(installDirectoryCopy);
    SysFreeString(modulePathCopy);
    return E_FAIL;
  }

  GUID instanceId = GUID_NULL;
  BOOL hasAccess = FALSE;
  HRESULT result = explorer->VerifyAccess(modulePathCopy, &hasAccess);
  LogResult(result, W("IGameExplorer::VerifyAccess(%s), access %s"), modulePath,
            hasAccess ? W("granted") : W("not granted"));
  // Without access the game is not added; its tasks are still attempted
  // and find no registration unless one is left from before.
  if (SUCCEEDED(result) && hasAccess) {
    result = explorer->AddGame(modulePathCopy, installDirectoryCopy, scope, &instanceId);
    LogResult(result, W("IGameExplorer::AddGame(%s, %s, %s)"), modulePath, installDirectory,
              InstallScopeName(scope));
  } else if (SUCCEEDED(result)) {
    LogStep(W("IGameExplorer::AddGame not called: no access; the task shortcuts are still tried"));
  }
  SysFreeString(installDirectoryCopy);
  SysFreeString(modulePathCopy);
  if (FAILED(result)) return result;

  // Each task looks the instance ID up again by the module path.
  return CreateGameTasks(installDirectory, modulePath, scope);
}

HRESULT RemoveWithExplorer(const WCHAR* modulePath, IGameExplorer* explorer,
                           GAME_INSTALL_SCOPE scope) {
  if (!modulePath || !explorer) return E_INVALIDARG;

  // The task folders go first, while the registration that names them is
  // still there.
  HRESULT result = RemoveTaskFolders(modulePath, scope);
  if (FAILED(result)) {
    LogResult(result, W("Task folders not removed: the registration is left as it is"));
    return result;
  }

  GUID instanceId = GUID_NULL;
  result = FindGameInstanceId(modulePath, &instanceId);
  if (FAILED(result)) return result;
  result = explorer->RemoveGame(instanceId);
  LogResult(result, W("IGameExplorer::RemoveGame"));
  return result;
}
