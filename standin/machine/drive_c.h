// Drive C of a machine: the host folder that holds it, its special folders
// (where SHGetFolderPathW finds them), and the folders it has from the
// start.  The drive C of the machine a process uses is DriveCFolder()
// (machine.h).
#pragma once

#include <string>

#include "standin/machine/machine_settings.h"

namespace standin {

// The host folder of drive C in the machine folder `folder`.
std::string DriveCIn(const std::string& folder);

// The Windows path ("C:\...") of the special folder `csidl` (a CSIDL value
// without flags) on a machine with `settings`, as the tool's process sees it
// (a 32-bit one under WOW64 gets the "(x86)" and SysWOW64 folders), with
// the profile of `user`; empty for a folder the stand-in does not know.
// Windows XP keeps the profiles under C:\Documents and Settings with its own
// folder names; Vista and later under C:\Users and C:\ProgramData.
std::u16string SpecialFolderPath(int csidl, const MachineSettings& settings,
                                 const std::string& user);

// Creates the folders of drive C in the machine folder `folder`: every
// special folder of the machine's edition, in both a 64-bit and a 32-bit
// process's view, with the profile of `user`.  Existing folders are kept.
// Throws std::runtime_error when a folder cannot be created.
void LayOutDriveC(const std::string& folder, const MachineSettings& settings,
                  const std::string& user);

}  // namespace standin
