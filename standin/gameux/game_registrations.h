// The Games Explorer's registrations on the simulated machine, kept in its
// registry, one key per game named by its instance ID, where Wine's Games
// Explorer keeps them (seen under Wine 8 and 10):
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\GameUX
// in Games\{ID} when registered for all users (GIS_ALL_USERS), and in
// <SID>\{ID} when registered for one user (GIS_CURRENT_USER), below that
// user's SID (user_accounts.h).
// A user sees the all-users registrations and their own per-user ones only;
// WMI's GAME objects and the Games Explorer's methods go by what the
// machine's current user sees, quorvane-machine lists every one.  Each
// keeps what the Games Explorer took of the module for the machine's
// language: the GDF's language (the game's name is the one that GDF gives)
// and the box art, each chosen among its own languages (module_gdf.h).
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
  // The SID of the user a per-user registration belongs to, as read from
  // where it is kept; empty for all users.
  std::u16string owner;
};

// Every complete registration the machine's current user sees: those for
// all users, then the user's own, each in the order of their instance IDs'
// text.
std::vector<GameRegistration> ListGameRegistrations();

// Every complete registration on the machine: those for all users, then
// each user's own, by SID.
std::vector<GameRegistration> ListAllGameRegistrations();

// The registration the current user sees whose module path equals
// `gdfBinaryPath` without regard to case, as Windows compares paths; or
// whose instance ID is `instanceId`.
std::optional<GameRegistration> FindGameRegistration(std::u16string_view gdfBinaryPath);
std::optional<GameRegistration> FindGameRegistration(const GUID& instanceId);

// Writes (or replaces) a registration: for all users unless `installScope`
// is GIS_CURRENT_USER (2), then below the SID of `owner`, or of the
// machine's current user when `owner` is empty (given one if it has none).
// False when the registry refused.
bool StoreGameRegistration(const GameRegistration& registration);

// Deletes a registration the current user sees; false when there is none
// with that ID.
bool DeleteGameRegistration(const GUID& instanceId);

}  // namespace standin
