// The tasks Windows 7's Games Explorer shows for a registered game.  On
// Windows 7 the Games Explorer takes every task from the game's GDF itself
// (no shortcut is needed); Vista's shows the shortcuts in the game's task
// folders instead.  What is modelled here is what Microsoft documents:
//   - the primary play task is what a double-click on the game runs;
//   - a support task is shown only when it is a web link;
//   - a file task's path is relative to its baseKnownFolderID's folder,
//     else to the game's install folder.
// Whatever is not documented (the order of the tasks, names made unique,
// a working directory) is not invented: the tasks come in the GDF's order,
// with their names and indexes as written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/api/types.h"
#include "standin/gameux/game_registrations.h"

namespace standin {

struct ExplorerTask {
  bool support = false;  // a support task, else a play task
  bool primary = false;  // the primary play task
  std::u16string index;  // as written in the GDF; empty for the primary task
  std::u16string name;   // as written; "Play" for the primary task
  bool link = false;     // a URLTask: `target` is the link
  std::u16string target;
  std::optional<std::u16string> arguments;
  // Why Windows 7 does not show the task (a support task that is no web
  // link, a known folder it does not know); null when it shows it.
  const char* hidden = nullptr;
};

// The tasks of the GDF text `gdf` for a game installed in `installPath`,
// file task paths made full with the machine's special folders.  A task
// without a FileTask or URLTask is left out.  False when the GDF is not a
// well-formed document.
bool ReadExplorerTasks(const std::string& gdf, std::u16string_view installPath,
                       std::vector<ExplorerTask>* tasks);

// The same for a registered game, its GDF read from its module in the
// language the registration took (should the module no longer hold that
// language, the one the Games Explorer would take for a user of it): the
// HRESULT ReadModuleGdf gives when the module cannot be read.
HRESULT ReadExplorerTasks(const GameRegistration& game, std::vector<ExplorerTask>* tasks);

// Whether the machine's Games Explorer shows the GDF's tasks (Windows 7,
// while it is registered).
bool ExplorerShowsGdfTasks();

// The tasks as `quorvane-machine show` and `gdfpack check` both tell them:
// a heading, then per task its kind, index and name, and what it runs, or
// why Windows 7 does not show it; each line after `indent` spaces and
// ending with a line end.
std::string DescribeExplorerTasks(const std::vector<ExplorerTask>& tasks, std::size_t indent);

}  // namespace standin
