// Registration without a Games Explorer: an upgrade entry under
// GamesToFindOnWindowsUpgrade, so that a later Windows finds the game, and
// the game's task shortcuts.
#pragma once

#include "platform/win32.h"

HRESULT WriteUpgradeEntry(const WCHAR* modulePath, const WCHAR* installDirectory);
HRESULT DeleteUpgradeEntry(const WCHAR* modulePath);
