// Where upgrade entries live: one subkey per game, named by the braced text
// of its instance ID, under each of these keys.  An installation for all
// users writes its entry under the machine key, one for the current user
// under the per-user key; the per-user key is read first, and both are
// cleaned on removal.
#pragma once

#include "platform/win32.h"

#define MACHINE_UPGRADE_KEY_PATH \
  W("Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade")
#define USER_UPGRADE_KEY_PATH                                                                      \
  W("Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindow" \
    "sUpgrade")

// Values of an upgrade entry.
#define UPGRADE_VALUE_MODULE_PATH W("GDFBinaryPath")
#define UPGRADE_VALUE_INSTALL_PATH W("GameInstallPath")
