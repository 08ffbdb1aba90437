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

HRESULT RegisterGame(const WCHAR* modulePath, const WCHAR* installDirectory);
HRESULT UnregisterGame(const WCHAR* modulePath);

// Installs through IGameExplorer2 for all users.  The interface is borrowed.
HRESULT InstallWithExplorer2(const WCHAR* modulePath, IGameExplorer2* explorer,
                             const WCHAR* installDirectory);
