// `gdfpack GDF.xml [LANG=GDF.xml ...] -o MODULE.dll [--thumbnail [LANG=]IMAGE ...]
// [--icon FILE.ico]`: its arguments, every file read and checked, the GDF
// binary built and put in place of the output.
#pragma once

#include <string>
#include <vector>

namespace gdfpack {

// Runs the command with `arguments` (those after the program's name), each
// in UTF-8; `usage` is what --help prints.  The exit status: 0 done, 1 the
// module could not be written, 2 a usage error or a file it cannot use (no
// output file is left behind then).
int RunPack(const std::vector<std::string>& arguments, const std::string& usage);

}  // namespace gdfpack
