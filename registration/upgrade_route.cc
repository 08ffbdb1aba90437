#include "registration/upgrade_route.h"

// The upgrade registry route needs the game instance lookup and the task
// shortcuts, which are not part of the tool yet.
HRESULT WriteUpgradeEntry(const WCHAR* modulePath, const WCHAR* installDirectory) {
  if (!modulePath || !installDirectory) return E_INVALIDARG;
  return E_NOTIMPL;
}

HRESULT DeleteUpgradeEntry(const WCHAR* modulePath) {
  if (!modulePath) return E_INVALIDARG;
  return E_NOTIMPL;
}
