// The Win32 error code for what a host file call reports (its errno), as
// Windows' file functions report the same condition: the one table for every
// file function of the stand-in (files by handle, the shell's folder
// functions, shell links).
#pragma once

#include <string_view>

#include "standin/api/types.h"

namespace standin {

// The code for `error`.  ENOENT, for which Windows has two codes, is
// ERROR_FILE_NOT_FOUND when the folder that would hold `hostPath` exists
// (only the file is missing), else ERROR_PATH_NOT_FOUND (a folder on the
// way is missing), and ERROR_PATH_NOT_FOUND without a path.  Anything the
// table does not know is ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int error, std::string_view hostPath = {});

}  // namespace standin
