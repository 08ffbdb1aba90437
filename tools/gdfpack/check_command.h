// `gdfpack check FILE`: what a GDF (or a module holding one) gives on each
// Windows edition, by running the real quorvane on throwaway simulated
// machines, then every task the tool loses or changes and how to fix it.
#pragma once

#include <string>
#include <vector>

namespace gdfpack {

// The arguments after "check".  Exit status: 0 when no task is lost or
// changed, 1 when one is, 2 for unusable input or a preview that could not
// be made.
int RunCheck(const std::vector<std::string>& arguments);

}  // namespace gdfpack
