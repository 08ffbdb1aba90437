// Registering and unregistering a game: each dispatcher probes the GDF and
// hands the work to the first registration mechanism the system offers, in
// this order:
//   1. the Games Explorer through IGameExplorer2 (only for a GDF that
//      declares the primary play task);
//   2. the Games Explorer through IGameExplorer, with our own task shortcuts;
//   3. upgrade entries in the registry, with our own task shortcuts.
// The first mechanism that can be used takes the work; its result is final.
#pragma once

#include "platform/win32.h"

// `scope` says whom the game is registered for (common/install_scope.h):
// the Games Explorer's install scope, and for all users the common task
// folder and the machine's upgrade key, for the current user the user's own.
// Removal for the current user removes only what such an installation makes.
HRESULT RegisterGame(const WCHAR* modulePath, const WCHAR* installDirectory,
                     GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);
HRESULT UnregisterGame(const WCHAR* modulePath, GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);

// Installs through IGameExplorer2 for `scope`.  The interface is borrowed.
HRESULT InstallWithExplorer2(const WCHAR* modulePath, IGameExplorer2* explorer,
                             const WCHAR* installDirectory,
                             GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);
