#include "entry/run.h"

#include "common/wide_string.h"
#include "entry/parse_arguments.h"
#include "entry/run_options.h"
#include "registration/dispatch.h"

int RunQuorvane() {
  RunOptions options = {};
  bool failed = false;

  // Defaults: the current directory, and the module in it.  A later -game
  // does not move the default module path.
  GetCurrentDirectoryW(kPathBufferSize, options.installDirectory);
  PathCombineW(options.modulePath, options.installDirectory, W("game_gdf.dll"));

  if (!ParseArguments(&options)) return 0;

  HRESULT result;
  if (options.removeOnly) {
    result = UnregisterGame(options.modulePath);
  } else {
    // Any earlier registration goes first; how that ends does not matter.
    UnregisterGame(options.modulePath);
    Sleep(kPauseBeforeInstallMilliseconds);

    std::size_t length = 0;
    if (FAILED(BoundedLength(options.installDirectory, kPathBufferSize, &length))) length = 0;
    if (length != 0) {
      WCHAR last = options.installDirectory[length - 1];
      // A directory of 259 characters has no room left: it stays as it is.
      if (last != W('\\') && last != W('/')) {
        BoundedAppend(options.installDirectory, kPathBufferSize, W("\\"));
      }
    }
    result = RegisterGame(options.modulePath, options.installDirectory);
  }

  if (FAILED(result)) failed = true;
  return failed ? 1 : 0;
}
