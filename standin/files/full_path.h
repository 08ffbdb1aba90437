// Full paths as Windows forms them (GetFullPathNameW): a relative path taken
// from the current directory, "." and ".." worked out, separators made
// backslashes and runs of them collapsed, trailing dots and spaces dropped.
// The shell's file operations resolve their paths the same way.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// The process's current directory in its Windows form ("C:\..." below drive
// C, "Z:\..." elsewhere); empty when the host cannot tell it.
std::u16string CurrentDirectoryPath();

// The full form of `path`, and the offset of its final name component in it
// (npos when the full path ends with a separator or names a device).  Fails
// for an empty path and when the current directory is needed but unknown.
bool FullPathName(std::u16string_view path, std::u16string* full, std::size_t* finalComponent);

}  // namespace standin
