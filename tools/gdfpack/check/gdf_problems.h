// The tasks a GDF loses or changes when the tool makes the task shortcuts
// itself (no Games Explorer, or IGameExplorer only), found by the tool's own
// task walk (tasks/task_reader.h) reading the document on a simulated
// machine: its loader, selections, attribute reader, known-folder table and
// shortcut name rule.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tasks/task_reader.h"
#include "tools/gdfpack/base/wide_text.h"

namespace gdfpack {

struct GdfProblem {
  std::string task;  // which task, or which element
  std::string what;  // what happens to it, why, and how to fix it
};

// A shortcut the walk hands to the store, as a path below the game's task
// folder ("PlayTasks\\0\\Play.lnk"), and the task that makes it.
struct ExpectedShortcut {
  WideText path;
  WideText name;
  std::string task;
};

struct GdfWalk {
  GameTasksShape shape = GameTasksShape::kWalked;
  std::vector<GdfProblem> problems;
  std::vector<ExpectedShortcut> expected;
};

// Loads the GDF of the module at `modulePath` on the current machine and
// walks it as the tool does with `installDirectory` (as the tool forms it).
// False with `error` when the tool could not load it at all.
bool FindGdfProblems(const WCHAR* modulePath, const WCHAR* installDirectory, GdfWalk* walk,
                     std::string* error);

}  // namespace gdfpack
