// What the end-to-end tests read back from the machine in use (UseMachineFolder): its upgrade
// entries, and the folders its game task shortcuts go to.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace e2e {

// The entries below the machine upgrade key (HKEY_LOCAL_MACHINE).
std::size_t UpgradeEntryCount();
// The entries below the per-user upgrade key (HKEY_CURRENT_USER).
std::size_t UserUpgradeEntryCount();

// The host paths of the game task folders' roots, common and the user's
// (...\Microsoft\Windows\GameExplorer), as the machine's edition lays them out.
std::vector<std::string> TaskRoots();

// The files below the host folder `folder`; 0 when it does not exist.
std::size_t FileCount(const std::string& folder);

}  // namespace e2e
