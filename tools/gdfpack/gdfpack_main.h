// gdfpack's command, below each platform's entry (entry-posix.cc,
// entry-win32.cc): `gdfpack check` (check/) or packing (pack/).
#pragma once

#include <string>
#include <vector>

// Runs gdfpack with `arguments` (the program's name first), each in UTF-8;
// the exit status.
int RunGdfpack(const std::vector<std::string>& arguments);
