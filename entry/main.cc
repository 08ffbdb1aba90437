// The program's entry.  The command line is read from the platform, not from
// the arguments the runtime hands over.
#include "entry/run.h"

extern "C" int wmain(int, WCHAR**) { return RunQuorvane(); }
