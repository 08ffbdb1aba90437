// The run sequence: defaults, the command line, then removal alone or
// removal, a pause and installation; the final result becomes the exit
// status.
#pragma once

#include "platform/win32.h"

// The pause between the removal and the installation.
constexpr DWORD kPauseBeforeInstallMilliseconds = 1000;

// Runs the tool once, registering the game for `scope` (all users, or the
// user running it), and returns its exit status: 1 when the final result is
// negative, else 0.
int RunQuorvane(GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);
