// What `gdfpack check` does on each platform, below its shared command
// (check_command.cc): on Linux it runs the native quorvane on a simulated
// machine of each edition and walks the GDF on the first
// (check_preview.cc); Windows has no simulated machine, so there it walks
// the GDF with the system's own code alone and says what it left undone
// (check_windows.cc).
#pragma once

#include <string>
#include <vector>

#include "tools/gdfpack/gdf_problems.h"
#include "tools/gdfpack/wide_text.h"

namespace gdfpack {

struct CheckRequest {
  std::string file;           // the file as given
  std::string folder;         // the game's folder (--folder) as given
  WideText gameFolder;        // the same as the platform's text
  WideText installDirectory;  // as the tool forms it from its current directory
  bool moduleFits = true;     // the module's path fits the tool's path buffer
  bool verbose = false;
  std::string module;        // the module's bytes (made from the GDF when given one)
  bool moduleGiven = false;  // the file is the module itself
};

struct CheckFindings {
  std::vector<GdfProblem> problems;  // appended to the folder's own
  GameTasksShape shape = GameTasksShape::kWalked;
  std::string problemsHeading;  // "Problems (...):" when there are some
  std::string noProblems;       // the line when there are none
};

// gdfpack --help's paragraph on check, and gdfpack check --help.
extern const char kCheckSummary[];
void PrintCheckHelp();

// The GDF resource (DATA/__GDF_XML) of the module `bytes` read from `path`;
// false when it has none, or an empty one.
bool GdfOfModule(const std::string& path, const std::string& bytes, std::string* gdf);

// Examines the module: shows what this platform shows before the problem
// list, and adds the problems it finds.  -1 to go on to the list, or the
// exit status to end with (its message written).
int Examine(const CheckRequest& request, CheckFindings* findings);

// After the problem list: what the check could not do here (nothing on Linux).
void PrintAfterProblems();

// "gdfpack check: MESSAGE" on standard error; 2, the status of unusable input.
int Unusable(const std::string& message);

}  // namespace gdfpack
