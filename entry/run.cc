#include "entry/run.h"

#include "common/run_log.h"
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

  if (!ParseArguments(&options)) {
    CloseRunLog(0);
    return 0;
  }

  HRESULT result;
  if (options.removeOnly) {
    LogStep(W("Removal only, of module %s"), static_cast<const WCHAR*>(options.modulePath));
    result = UnregisterGame(options.modulePath);
    LogResult(result, W("Removal ended"));
  } else {
    LogStep(W("Removal, then installation, of module %s"),
            static_cast<const WCHAR*>(options.modulePath));
    // Any earlier registration goes first; how that ends does not matter.
    result = UnregisterGame(options.modulePath);
    LogResult(result, W("Removal before the installation ended (its result is dropped)"));
    LogStep(W("Pause of %d ms"), static_cast<std::int32_t>(kPauseBeforeInstallMilliseconds));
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
    LogStep(W("Installation into %s"), static_cast<const WCHAR*>(options.installDirectory));
    result = RegisterGame(options.modulePath, options.installDirectory);
    LogResult(result, W("Installation ended"));
  }

  if (FAILED(result)) failed = true;
  CloseRunLog(failed ? 1 : 0);
  return failed ? 1 : 0;
}
