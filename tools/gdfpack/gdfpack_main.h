// gdfpack's command, below each platform's entry (entry.cc, entry_windows.cc).
#pragma once

#include <string>
#include <vector>

// Runs gdfpack with `arguments` (the program's name first), each in UTF-8;
// the exit status.
int RunGdfpack(const std::vector<std::string>& arguments);
