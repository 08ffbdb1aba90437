// The tool's command line:
//   quorvane [-remove] [-game DIRECTORY] [-log FILE] [MODULE] [-?]
// The switch character may also be "/"; switch words ignore letter case.
#pragma once

#include "entry/run_options.h"

#define USAGE_MESSAGE_TEXT W("This application is not intended to be used directly.")
#define USAGE_MESSAGE_CAPTION W("Quorvane")

// What the command line asks for.
enum class ParsedArguments {
  kRun,          // go on with the run
  kUsageShown,   // "-?": the usage box was shown; stop with exit status 0
  kNoDirectory,  // "-game" with nothing, or an empty directory, after it: stop with exit status 1
};

// Fills `options` from the process's command line.  `options` holds the
// defaults already (the current directory, and the module path formed from
// it).  A "-game" without a directory, or with an empty one (""), is a failure, not a success: an
// uninstaller whose folder variable came out empty must not read it as a
// removal done.  "-log" opens the run log (common/run_log.h) at once, so
// that what the walk decides after it is logged; it changes nothing else.
ParsedArguments ParseArguments(RunOptions* options);
