// The tasks a GDF loses or changes when the tool makes the task shortcuts
// itself (no Games Explorer, or IGameExplorer only), found by walking the
// document as the tool reads it: the tool's own loader, selections,
// attribute reader and known-folder table.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace gdfpack {

struct GdfProblem {
  std::string task;  // which task, or which element
  std::string what;  // what happens to it, why, and how to fix it
};

// A shortcut the walk hands to the store, as a path below the game's task
// folder ("PlayTasks\\0\\Play.lnk"), and the task that makes it.
struct ExpectedShortcut {
  std::u16string path;
  std::u16string name;
  std::string task;
};

// Loads the GDF of the module at `modulePath` on the current machine and
// walks it.  False with `error` when the tool could not load it at all.
bool FindGdfProblems(const WCHAR* modulePath, std::vector<GdfProblem>* problems,
                     std::vector<ExpectedShortcut>* expected, std::string* error);

}  // namespace gdfpack
