// Registration through the Games Explorer's IGameExplorer, with the game's
// task shortcuts written by the tool itself.  The interface is borrowed.
#pragma once

#include "platform/win32.h"

HRESULT InstallWithExplorer(IGameExplorer* explorer, const WCHAR* installDirectory,
                            const WCHAR* modulePath);
HRESULT RemoveWithExplorer(const WCHAR* modulePath, IGameExplorer* explorer);
