// A machine's settings (edition, Games Explorer, elevation, pauses,
// parental controls, WOW64, user, language) and how they are kept in the machine database's
// settings table.  The settings of the machine a process uses are read and written through
// machine.h (ReadSettings, WriteSettings).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace standin {

// Windows XP, Vista, 7, and Windows 10 from version 1803 on (no Games
// Explorer; Windows 11 is the same for the tool).
enum class Edition { kXp, kVista, kWin7, kWin10 };
inline constexpr Edition kEditions[] = {Edition::kXp, Edition::kVista, Edition::kWin7,
                                        Edition::kWin10};

const char* EditionName(Edition edition);  // "xp", "vista", "win7", "win10"
bool ParseEdition(std::string_view text, Edition* edition);

struct MachineSettings {
  Edition edition = Edition::kWin7;
  bool elevated = true;
  bool skipPause = false;
  bool blockGames = false;  // parental controls deny every game
  // Vista and 7 only: false once the Games Explorer's DLL was unregistered
  // (regsvr32 /u gameux.dll), as many Windows 7 players did.
  bool gamesExplorerRegistered = true;
  // 64-bit Windows running the tool as a 32-bit process (WOW64): the
  // "(x86)" folders, SysWOW64, and HKLM\Software seen through Wow6432Node.
  bool wow64 = false;
  std::string user;  // empty: $USER, else "user"
  // The language of the machine's Windows and of its user (a LANGID): the
  // user's and the system's UI language, and the locale's language.
  std::uint16_t language = 0x0409;
};

// Whether the machine offers the Games Explorer (CLSID_GameExplorer, and
// WMI's games namespace): Vista and 7, while it is registered.
bool HasGamesExplorer(const MachineSettings& settings);

// Whether drive C is laid out as Windows XP lays it out (C:\Documents and
// Settings) rather than as Vista and later do (C:\Users, C:\ProgramData).
bool HasXpFolders(const MachineSettings& settings);

// The profile name for `user`: $USER when it is empty, and "user" for
// anything that is not one folder name.
std::string ResolveUser(const std::string& user);

// Replaces the stored settings in one transaction.  The caller holds
// DatabaseMutex().
void StoreSettings(sqlite3* db, const MachineSettings& settings);

// The stored settings, defaults for what is missing, the user resolved.
// The caller holds DatabaseMutex().
MachineSettings LoadSettings(sqlite3* db);

}  // namespace standin
