// `gdfpack GDF.xml -o MODULE.dll`: its arguments, the GDF read and checked,
// the module built and put in place of the output.
#pragma once

#include <string>
#include <vector>

namespace gdfpack {

// Runs the command with `arguments` (those after the program's name), each
// in UTF-8; `usage` is what --help prints.  The exit status: 0 done, 1 a
// file that could not be read, packed or written, 2 a usage error.
int RunPack(const std::vector<std::string>& arguments, const std::string& usage);

}  // namespace gdfpack
