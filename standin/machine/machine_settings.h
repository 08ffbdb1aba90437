// A machine's settings (edition, elevation, pauses, parental controls,
// WOW64, user) and how they are kept in the machine database's settings
// table.  The settings of the machine a process uses are read and written
// through machine.h (ReadSettings, WriteSettings).
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace standin {

enum class Edition { kXp, kVista, kWin7 };

const char* EditionName(Edition edition);  // "xp", "vista", "win7"
bool ParseEdition(std::string_view text, Edition* edition);

struct MachineSettings {
  Edition edition = Edition::kWin7;
  bool elevated = true;
  bool skipPause = false;
  bool blockGames = false;  // parental controls deny every game
  // 64-bit Windows running the tool as a 32-bit process (WOW64): the
  // "(x86)" folders, SysWOW64, and HKLM\Software seen through Wow6432Node.
  bool wow64 = false;
  std::string user;  // empty: $USER, else "user"
};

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
