// Reading and writing whole files on the host for the stand-in's file
// functions.  Reading never blocks on a FIFO or a device and never holds
// more than it is asked to; writing puts the new file in place whole or
// leaves the old one (or none) as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// Reads the regular file `hostPath` whole.  Returns 0, or why not as an errno
// value: the open's own (ENOENT, EACCES, ...), EISDIR for a folder, ENODEV
// for anything else that is not a regular file (a FIFO, a socket, a device),
// EFBIG for a file larger than `limit` bytes (nothing is read then), ENOMEM.
int ReadRegularFile(const std::string& hostPath, std::size_t limit, std::string* bytes);

// Writes `bytes` to a new file beside `hostPath`, then renames it over
// `hostPath`: a write that fails part-way (a full disk) leaves no file and
// whatever was at `hostPath` before.  Returns 0 or the errno value of the
// step that failed.  What was at `hostPath` is replaced, not written
// through: a symbolic link there is replaced by the file.
int WriteFileWhole(const std::string& hostPath, std::string_view bytes);

}  // namespace standin
