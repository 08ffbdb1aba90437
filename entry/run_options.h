// What one run of the tool is asked to do, filled from the command line.
#pragma once

#include "common/path_buffer.h"
#include "platform/win32.h"

struct RunOptions {
  WCHAR installDirectory[kPathBufferSize];  // the game's install directory
  WCHAR modulePath[kPathBufferSize];        // the module that carries the GDF
  bool removeOnly;                          // remove the registration, install nothing
};
