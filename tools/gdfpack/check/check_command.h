// `gdfpack check FILE`: what a GDF (or a module holding one) gives on each
// Windows edition, by running the real quorvane on throwaway simulated
// machines (with --per-user, quorvane-user run by a standard user); what
// the Games Explorer shows of each language's GDF and box art; the
// warnings an author can act on; then every task the tool loses or changes
// and how to fix it; and, asked for, a page that draws the game's entry as
// the player sees it (--html).
#pragma once

#include <string>
#include <vector>

#include "tools/gdfpack/check/check_platform.h"

namespace gdfpack {

// The arguments after "check", on `platform`.  Exit status: 0 when every
// run registers the game and no task is lost or changed (and, with
// --strict, nothing is warned of), 1 when not, 2 for unusable input, a
// preview that could not be made or a report or page that could not be
// written.
int RunCheck(const std::vector<std::string>& arguments, CheckPlatform* platform);

}  // namespace gdfpack
