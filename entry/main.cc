// The program's entry.  The command line is read from the platform, not from
// the arguments the runtime hands over.  The build makes two programs of it:
// quorvane, which registers games for all users, and quorvane-user, built
// with QUORVANE_INSTALL_SCOPE=GIS_CURRENT_USER, for the user who runs it.
#include "entry/run.h"

#ifndef QUORVANE_INSTALL_SCOPE
#define QUORVANE_INSTALL_SCOPE GIS_ALL_USERS
#endif

extern "C" int wmain(int, WCHAR**) { return RunQuorvane(QUORVANE_INSTALL_SCOPE); }
