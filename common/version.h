// The tool's version, once: the Windows version resource (resources/
// quorvane.rc) and the run log's header both take it from here.  Plain
// definitions only, so that the resource compiler reads this file too.
#pragma once

#define QUORVANE_VERSION_NUMBERS 1, 0, 0, 0
#define QUORVANE_VERSION_TEXT "1.0.0.0"
