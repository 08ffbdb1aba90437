// What a module gives on one Windows edition, found by running the real
// quorvane on a throwaway simulated machine of that edition, exactly as an
// installer runs it: in the game's folder, without arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "standin/gameux/explorer_tasks.h"
#include "standin/machine/machine_settings.h"
#include "standin/shell/shortcut_files.h"

namespace gdfpack {

// The editions `gdfpack check` previews, in the order it shows them.  The
// first is one where the tool makes the task shortcuts itself: the task
// walk's shortcuts are held against its run.
inline constexpr standin::Edition kPreviewedEditions[] = {
    standin::Edition::kXp,
    standin::Edition::kVista,
    standin::Edition::kWin7,
    standin::Edition::kWin10,
};

// How the run left the game registered, read from the machine afterwards.
enum class Mechanism {
  kNothing,       // no registration, no upgrade entry
  kUpgradeEntry,  // an entry under GamesToFindOnWindowsUpgrade (no Games Explorer)
  kExplorer,      // IGameExplorer::AddGame, then the tool's task shortcuts
  kExplorer2,     // IGameExplorer2::InstallGame: the Games Explorer keeps the tasks
};

// The mechanism in words.
std::string MechanismText(Mechanism mechanism);

struct EditionPreview {
  standin::Edition edition = standin::Edition::kWin7;
  int exitStatus = -1;    // -1: the tool did not exit normally
  int signal = 0;         // the signal that ended it, when one did
  bool diskFull = false;  // the run failed with no space left where the machine is
  Mechanism mechanism = Mechanism::kNothing;
  // When nothing is registered: what the Games Explorer says of the module
  // (its registration's result; S_OK when the edition has none to ask).
  long explorerVerdict = 0;
  std::vector<standin::ShortcutFile> shortcuts;  // below C:\ProgramData\...\GameExplorer
  // Windows 7: the tasks its Games Explorer shows of the registered game,
  // read from the GDF (explorerTasksShown false elsewhere).
  bool explorerTasksShown = false;
  std::vector<standin::ExplorerTask> explorerTasks;
  std::vector<std::string> messageBoxes;  // "caption: text"
  std::string log;  // the run's own log (-log), as UTF-8 lines; asked for with `withLog`
};

// For each edition of kPreviewedEditions, in that order: installs `module`
// as game_gdf.dll in the Windows folder `gameFolder` (C:\...) of a fresh
// machine of the edition made below the host folder `scratch` (with
// `wow64`, a 64-bit Windows running the tool as a 32-bit process), runs
// `quorvane` there with pauses skipped (with `withLog`, also with -log, the
// log read back into the preview), reads what it left, and removes the
// machine.  The runs go side by side, each on its own machine.
// `whileThere` (if any) is called with each edition and the module's
// Windows path while that edition's machine is in use, after its run and
// its reading.  False with `error` when a preview could not be made, or the
// check was interrupted (Interrupted(), tool_runs.h).
using WhileThere = std::function<void(standin::Edition, const std::u16string& modulePath)>;
bool PreviewEditions(const std::string& module, const std::u16string& gameFolder,
                     const std::string& quorvane, const std::string& scratch, bool wow64,
                     bool withLog, const WhileThere& whileThere,
                     std::vector<EditionPreview>* previews, std::string* error);

}  // namespace gdfpack
