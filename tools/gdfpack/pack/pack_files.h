// gdfpack's own files: reading the GDF without hanging on a special file,
// and writing the module aside and renaming it into place, never over the
// input or over anything that is not a regular file.
#pragma once

#include <string>

namespace gdfpack {

// Reads the whole regular file at `path` (at most 256 MiB).  A FIFO, device
// or folder is refused before anything could block on it.  On failure,
// `error` says why.
bool ReadInput(const std::string& path, std::string* bytes, std::string* error);

// Whether `output` may be written for `input`: refused when it exists and is
// not a regular file, or when it is the input itself, reached by whatever
// name or link (the same device and inode).  On refusal, `error` says why.
bool CheckOutput(const std::string& input, const std::string& output, std::string* error);

// Writes the file beside its final name, then renames it into place, so a
// reader never sees half a module and a failure leaves no partial file.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace gdfpack
