// The Games Explorer's registrations on the simulated machine, kept in its
// registry, one key per game named by its instance ID, below
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\GameUX\Games
// WMI's GAME objects and quorvane-machine read them from here.  Each keeps
// what the Games Explorer took of the module for the machine's language:
// the GDF's language (the game's name is the one that GDF gives) and the
// box art, each chosen among its own languages (module_gdf.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/api/types.h"
#include "tools/images/image_format.h"

namespace standin {

// The box art (DATA/__GDF_THUMBNAIL) taken: its language, and its format
// and size as its bytes tell them (format kNone: in no format the Games
// Explorer reads).
struct GameThumbnail {
  std::uint16_t language = 0;
  images::ImageInfo image;
};

struct GameRegistration {
  GUID instanceId = {};
  std::u16string gdfBinaryPath;
  std::u16string gameInstallPath;
  std::u16string name;  // as the GDF of `language` gives it
  std::uint32_t installScope = 0;
  std::uint16_t language = 0;              // the GDF's (a LANGID; 0 neutral)
  std::optional<GameThumbnail> thumbnail;  // none when the module holds none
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
