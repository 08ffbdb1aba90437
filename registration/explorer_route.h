// Registration through the Games Explorer's IGameExplorer, with the game's
// task shortcuts written by the tool itself.  The interface is borrowed.
#pragma once

#include "platform/win32.h"

// `scope`: the install scope handed to AddGame, and the task folder's root
// (task_shortcut_store.h).
HRESULT InstallWithExplorer(IGameExplorer* explorer, const WCHAR* installDirectory,
                            const WCHAR* modulePath, GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);
HRESULT RemoveWithExplorer(const WCHAR* modulePath, IGameExplorer* explorer,
                           GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);
