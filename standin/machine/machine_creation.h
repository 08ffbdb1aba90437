// Making a machine: its folder, drive C laid out, and a fresh database (the
// settings and events tables and the registry's) with the given settings,
// built under another name and put in place whole.
#pragma once

#include <string>

#include "standin/machine/machine_settings.h"

namespace standin {

// Creates `folder` with its parents.  Throws std::runtime_error when it
// cannot.
void CreateMachineFolder(const std::string& folder);

// Lays out drive C and writes a fresh database, holding the folder's lock
// (.machine.lock) so that one process at a time creates or resets the
// machine.  A process that finds machine.db always finds a whole machine.
// When `reset` is false, an existing machine is left as it is.  A folder
// that holds something else is refused (MachineUnusable) unless
// `replaceForeign` is set; then its drive_c is replaced.  Other failures
// throw std::runtime_error.
void CreateMachine(const std::string& folder, const MachineSettings& requested, bool reset,
                   bool replaceForeign);

}  // namespace standin
