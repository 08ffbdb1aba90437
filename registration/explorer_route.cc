#include "registration/explorer_route.h"

// The IGameExplorer route needs the game instance lookup and the task
// shortcuts, which are not part of the tool yet.
HRESULT InstallWithExplorer(IGameExplorer* explorer, const WCHAR* installDirectory,
                            const WCHAR* modulePath) {
  if (!explorer || !installDirectory || !modulePath) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT RemoveWithExplorer(const WCHAR* modulePath, IGameExplorer* explorer) {
  if (!modulePath || !explorer) return E_INVALIDARG;
  return E_NOTIMPL;
}
