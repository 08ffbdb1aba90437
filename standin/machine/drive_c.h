// Drive C of a machine: the host folder that holds it, and the folders it
// has from the start.  The drive C of the machine a process uses is
// DriveCFolder() (machine.h).
#pragma once

#include <string>

namespace standin {

// The host folder of drive C in the machine folder `folder`.
std::string DriveCIn(const std::string& folder);

// Creates the folders of drive C in the machine folder `folder`, as 64-bit
// Windows 7 has them, with the profile of `user`.  Existing folders are
// kept.  Throws std::runtime_error when a folder cannot be created.
void LayOutDriveC(const std::string& folder, const std::string& user);

}  // namespace standin
