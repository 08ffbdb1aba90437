// What a module gives on one Windows edition, found by running the real
// quorvane on a throwaway simulated machine of that edition, exactly as an
// installer runs it: in the game's folder, without arguments.
#pragma once

#include <string>
#include <vector>

#include "standin/machine/machine_settings.h"

namespace gdfpack {

struct PreviewShortcut {
  std::string path;       // C:\ProgramData\Microsoft\Windows\GameExplorer\{ID}\PlayTasks\0\Play.lnk
  bool readable = false;  // a shell link file
  std::string target;
  bool hasArguments = false;
  std::string arguments;
  bool hasWorkingDirectory = false;
  std::string workingDirectory;
};

struct EditionPreview {
  standin::Edition edition = standin::Edition::kWin7;
  int exitStatus = -1;    // -1: the tool did not exit normally
  std::string mechanism;  // in words
  std::vector<PreviewShortcut> shortcuts;
  std::vector<std::string> messageBoxes;  // "caption: text"
  std::string log;  // the run's own log (-log), as UTF-8 lines; asked for with `withLog`
};

// Installs `module` as game_gdf.dll in the Windows folder `gameFolder`
// (C:\...) of a fresh machine of `edition` in a temporary folder, runs
// `quorvane` there with pauses skipped (with `withLog`, also with -log, the
// log read back into `preview->log`), reads what it left, and removes the
// machine.  False with `error` when the preview itself could not be made.
bool PreviewEdition(standin::Edition edition, const std::string& module,
                    const std::u16string& gameFolder, const std::string& quorvane,
                    EditionPreview* preview, std::string* error, bool withLog = false);

}  // namespace gdfpack
