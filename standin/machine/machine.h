// The simulated Windows machine a process uses: a folder that holds drive C
// and the machine database (settings, registry, log), and this process's
// connection to it.  The folder is chosen as machine_folder.h says; a
// missing machine is created on first use (machine_creation.h) as Windows 7
// with the process elevated and the user named after $USER.  The log is
// event_log.h.
#pragma once

#include <string>

#include "standin/machine/machine_settings.h"

struct sqlite3;

namespace standin {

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

// The machine database, opened once per process (busy timeout, WAL).  The
// machine is created first when it does not exist, unless its folder holds
// something else.  Failures to create or open the machine, another
// process's lock held past the bound, and a damaged database throw
// std::runtime_error (MachineUnusable for the last two).  Every use of it
// holds DatabaseMutex() (standin/database/database.h).  A process's first opening
// applies its heap setting (heap_setting.h), before any registry scan.
sqlite3* MachineDatabase();

// Whether this process has started its run in the log of the machine it is
// connected to (event_log.h), and noting that it has.  The note goes with
// the connection: another folder, a reset or a fork starts afresh.  The
// caller holds DatabaseMutex().
bool RunStartLogged();
void NoteRunStartLogged();

}  // namespace standin
