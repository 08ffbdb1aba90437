// The Games Explorer's registrations on the simulated machine, kept in its
// registry, one key per game named by its instance ID, below
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\GameUX\Games
// WMI's GAME objects and quorvane-machine read them from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/api/types.h"

namespace standin {

struct GameRegistration {
  GUID instanceId = {};
  std::u16string gdfBinaryPath;
  std::u16string gameInstallPath;
  std::u16string name;
  std::uint32_t installScope = 0;
};

// Every complete registration, in the order of their instance IDs' text.
std::vector<GameRegistration> ListGameRegistrations();

// The registration whose module path equals `gdfBinaryPath` without regard
// to case, as Windows compares paths.
std::optional<GameRegistration> FindGameRegistration(std::u16string_view gdfBinaryPath);
std::optional<GameRegistration> FindGameRegistration(const GUID& instanceId);

// Writes (or replaces) a registration; false when the registry refused.
bool StoreGameRegistration(const GameRegistration& registration);

// Deletes a registration; false when there is none with that ID.
bool DeleteGameRegistration(const GUID& instanceId);

}  // namespace standin
