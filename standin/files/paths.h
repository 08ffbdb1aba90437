// Drives and paths of the simulated machine: C: is <machine>/drive_c, Z: is
// the host's root.  Windows paths resolve without regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// Resolves an absolute Windows path ("C:\...", "z:/...") to a host path.
// Existing components are matched without regard to case; components that
// do not exist are kept as written (so that they can be created).  Fails for
// a relative path, an unknown drive, or a path that climbs above its root.
bool WindowsToHostPath(std::u16string_view windowsPath, std::string* hostPath);

// The Windows form of an absolute host path: below drive_c it is on C:,
// everything else is on Z:.
std::u16string HostToWindowsPath(std::string_view hostPath);

// The host's current directory in its Windows form (empty when it cannot be
// had).  For the stand-in's own use: it is not a traced platform call.
std::u16string CurrentWindowsDirectory();

}  // namespace standin
