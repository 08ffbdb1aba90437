// The one way every file function of the stand-in (modules, the Games
// Explorer's reading of a GDF, folders, shell links) goes from a Windows
// path to a file on the host.  A path is made full as GetFullPathNameW makes
// it, except a "\\?\" path, which is taken as written; names Windows refuses
// are refused here for all of them: the characters < > | ? * " : and control
// characters in any component (a colon names an NTFS stream, which the
// simulated drives do not keep), and the devices (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, with any extension) as the final name: the
// simulated machine has no devices.
#pragma once

#include <string>
#include <string_view>

#include "standin/api/types.h"

namespace standin {

struct ResolvedFilePath {
  std::u16string full;  // the full Windows path ("\\?\" kept when given)
  std::string host;     // where it is on the host
};

// Resolves `path` (absolute, or relative to the current directory and
// drive).  Returns ERROR_SUCCESS, or the Win32 error a file function fails
// with: ERROR_INVALID_NAME for a refused name, a device as the final name, or
// "." or ".." in a "\\?\" path, ERROR_PATH_NOT_FOUND for an unknown drive,
// ERROR_BAD_NETPATH for a network path, ERROR_BAD_PATHNAME when there is no
// full path to be had.
DWORD ResolveFilePath(std::u16string_view path, ResolvedFilePath* resolved);

// Whether `name` (one component) is a device's name: the device, then
// optionally spaces and an extension ("nul", "CON .txt", "conin$.x.y").
bool IsDeviceName(std::u16string_view name);

}  // namespace standin
