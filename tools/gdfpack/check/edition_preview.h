// What a module gives on one Windows edition, found by running the real
// quorvane (or quorvane-user, for the current user's installation) on a
// throwaway simulated machine of that edition, exactly as an installer runs
// it: in the game's folder, without arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "standin/gameux/explorer_tasks.h"
#include "standin/machine/machine_settings.h"
#include "standin/shell/shortcut_files.h"
#include "tools/gdfpack/check/installed_game.h"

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

struct EditionPreview {
  standin::Edition edition = standin::Edition::kWin7;
  PreviewScope scope = PreviewScope::kAllUsers;
  int exitStatus = -1;    // -1: the tool did not exit normally
  int signal = 0;         // the signal that ended it, when one did
  bool diskFull = false;  // the run failed with no space left where the machine is
  Mechanism mechanism = Mechanism::kNothing;
  // When nothing is registered: what the Games Explorer says of the module
  // (its registration's result; S_OK when the edition has none to ask).
  long explorerVerdict = 0;
  // Below the scope's task folders (TaskFoldersRoot: C:\ProgramData\...\GameExplorer
  // for all users).
  std::vector<standin::ShortcutFile> shortcuts;
  // Windows 7: the tasks its Games Explorer shows of the registered game,
  // read from the GDF (explorerTasksShown false elsewhere).
  bool explorerTasksShown = false;
  std::vector<standin::ExplorerTask> explorerTasks;
  std::vector<std::string> messageBoxes;  // "caption: text"
  std::string log;  // the run's own log (-log), as UTF-8 lines; asked for with `withLog`
};

// How the previews run: the tool, where its machines go, and how.
struct PreviewRuns {
  std::string tool;     // the native quorvane, or quorvane-user for kCurrentUser
  std::string scratch;  // the host folder below which the machines are made
  // kAllUsers: the tool runs elevated; kCurrentUser: as a standard user.
  PreviewScope scope = PreviewScope::kAllUsers;
  bool wow64 = false;    // a 64-bit Windows running the tool as a 32-bit process
  bool withLog = false;  // the tool also runs with -log, its log read back
};

// For each edition of kPreviewedEditions, in that order: installs `module`
// as game_gdf.dll in the Windows folder `gameFolder` (C:\...) of a fresh
// machine of the edition made below `runs.scratch`, runs `runs.tool` there
// with pauses skipped, reads what it left in the places of `runs.scope`
// (installed_game.h), and removes the machine.  The runs go side by side,
// each on its own machine.  `whileThere` (if any) is called with each
// edition and the module's Windows path while that edition's machine is in
// use, after its run and its reading.  False with `error` when a preview
// could not be made, or the check was interrupted (Interrupted(),
// tool_runs.h).
using WhileThere = std::function<void(standin::Edition, const std::u16string& modulePath)>;
bool PreviewEditions(const std::string& module, const std::u16string& gameFolder,
                     const PreviewRuns& runs, const WhileThere& whileThere,
                     std::vector<EditionPreview>* previews, std::string* error);

}  // namespace gdfpack
