// Registration without a Games Explorer: an upgrade entry under
// GamesToFindOnWindowsUpgrade, so that a later Windows finds the game, and
// the game's task shortcuts.
#pragma once

#include "platform/win32.h"

// `scope`: the machine's upgrade key and the common task folder for all
// users; the per-user upgrade key (below HKCU\Software\Classes) and the
// user's task folder for the current user.  Removal for the current user
// deletes only the per-user entry and folder.
HRESULT WriteUpgradeEntry(const WCHAR* modulePath, const WCHAR* installDirectory,
                          GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);
HRESULT DeleteUpgradeEntry(const WCHAR* modulePath, GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);
