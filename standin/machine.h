// The simulated Windows machine: a folder that holds drive C, the settings
// and the machine database (registry, log).
//
// QUORVANE_MACHINE names the folder; by default it is
// $XDG_DATA_HOME/quorvane/machine, else ~/.local/share/quorvane/machine.  A
// missing machine is created on first use as Windows 7 with the process
// elevated and the user named after $USER.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace standin {

enum class Edition { kXp, kVista, kWin7 };

const char* EditionName(Edition edition);          // "xp", "vista", "win7"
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

// The folder named by the environment, without creating anything.  Throws
// MachineUnusable when QUORVANE_MACHINE is a relative path.
std::string DefaultMachineFolder();

// The folder this process acts on (DefaultMachineFolder() unless switched).
const std::string& MachineFolder();

// Switches this process to another machine folder; cached state (database
// connection, settings) is dropped.  An empty folder returns to the default.
void UseMachineFolder(const std::string& folder);

// Creates the machine at `folder`, or resets it when it exists: drive C laid
// out as Windows 7 lays it out, a fresh database with these settings.  It
// waits (up to the lock bound) until no program uses the machine.  A folder
// that holds anything but a machine is refused unless `replaceForeign` is
// set (then its drive_c is replaced).
void InitMachine(const std::string& folder, const MachineSettings& settings,
                 bool replaceForeign = false);

// Creates the current machine if it does not exist yet.
void EnsureMachine();

// The settings, read once per connection.  Writing an empty user keeps the
// machine's profile; another user gets a profile laid out on drive C.
MachineSettings ReadSettings();
void WriteSettings(const MachineSettings& settings);

// The user's profile name and the host folder of drive C.
std::string UserName();
std::string DriveCFolder();

// The machine's log of what a person would have seen or waited for.
// Each process's first entry is a "Run" whose text is its command line.
struct MachineEvent {
  std::int64_t id;
  std::string kind;  // "Run", "MessageBox", "Sleep"
  std::string caption;
  std::string text;
  std::int64_t pid;
};
void AppendEvent(std::string_view kind, std::string_view caption, std::string_view text);
std::vector<MachineEvent> ReadEvents();

// The machine database, opened once per process (busy timeout, WAL).  The
// machine is created first when it does not exist, unless its folder holds
// something else.  Failures to create or open the machine, another
// process's lock held past the bound, and a damaged database throw
// std::runtime_error (MachineUnusable for the last two).  Every use of it
// holds DatabaseMutex() (standin/database.h).
sqlite3* MachineDatabase();

}  // namespace standin
