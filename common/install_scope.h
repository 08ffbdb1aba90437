// Whom one run registers the game for.  quorvane.exe registers every game
// for all users; its per-user twin, quorvane-user.exe, for the user who runs
// it.  Each program hands its scope to the run; the registration routes and
// the task shortcut store take it from there.
#pragma once

#include "platform/win32.h"

// The scope as the run log names it: "all users" or "current user".
inline const WCHAR* InstallScopeName(GAME_INSTALL_SCOPE scope) {
  return scope == GIS_CURRENT_USER ? W("current user") : W("all users");
}
