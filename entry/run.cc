#include "entry/run.h"

#include "common/run_log.h"
#include "common/wide_string.h"
#include "entry/parse_arguments.h"
#include "entry/run_options.h"
#include "registration/dispatch.h"

int RunQuorvane(GAME_INSTALL_SCOPE scope) {
  RunOptions options = {};
  bool failed = false;

  // Defaults: the current directory, and the module in it.  A later -game
  // does not move the default module path.  A current directory that cannot
  // be read (one longer than the buffer, or a failure) leaves no default to
  // stand on: the run stops below, once the command line has been read.
  const DWORD current = GetCurrentDirectoryW(kPathBufferSize, options.installDirectory);
  const bool currentRead = current != 0 && current < kPathBufferSize;
  if (!currentRead) options.installDirectory[0] = 0;
  PathCombineW(options.modulePath, options.installDirectory, W("game_gdf.dll"));

  switch (ParseArguments(&options)) {
    case ParsedArguments::kRun:
      break;
    case ParsedArguments::kUsageShown:
      CloseRunLog(0);
      return 0;
    case ParsedArguments::kNoDirectory:
      CloseRunLog(1);
      return 1;
  }
  if (!currentRead) {
    LogStep(W("The current directory cannot be read (GetCurrentDirectoryW returned %d): nothing "
              "done, the run fails"),
            static_cast<std::int32_t>(current));
    CloseRunLog(1);
    return 1;
  }

  // The all-users program's log stays as it always was; the twin says whom
  // it works for.
  if (scope == GIS_CURRENT_USER) {
    LogStep(W("Scope: the current user (the game is registered for the user running the tool)"));
  }
  HRESULT result;
  if (options.removeOnly) {
    LogStep(W("Removal only, of module %s"), static_cast<const WCHAR*>(options.modulePath));
    result = UnregisterGame(options.modulePath, scope);
    LogResult(result, W("Removal ended"));
  } else {
    LogStep(W("Removal, then installation, of module %s"),
            static_cast<const WCHAR*>(options.modulePath));
    // Any earlier registration goes first; how that ends does not matter.
    result = UnregisterGame(options.modulePath, scope);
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
    result = RegisterGame(options.modulePath, options.installDirectory, scope);
    LogResult(result, W("Installation ended"));
  }

  if (FAILED(result)) failed = true;
  CloseRunLog(failed ? 1 : 0);
  return failed ? 1 : 0;
}
