// The tool's command line:
//   quorvane [-remove] [-game DIRECTORY] [-log FILE] [MODULE] [-?]
// The switch character may also be "/"; switch words ignore letter case.
#pragma once

#include "entry/run_options.h"

#define USAGE_MESSAGE_TEXT W("This application is not intended to be used directly.")
#define USAGE_MESSAGE_CAPTION W("Quorvane")

// Fills `options` from the process's command line.  `options` holds the
// defaults already (the current directory, and the module path formed from
// it).  True: go on with the run.  False: stop with exit status 0 (after the
// usage box for "-?", or when "-game" has no directory after it).  "-log"
// opens the run log (common/run_log.h) at once, so that what the walk
// decides after it is logged; it changes nothing else.
bool ParseArguments(RunOptions* options);
