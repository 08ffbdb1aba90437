#include "tools/gdfpack/check/edition_preview.h"

#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"
#include "standin/process/event_log.h"
#include "tools/gdfpack/check/tool_runs.h"

namespace gdfpack {

namespace {

namespace fs = std::filesystem;

static_assert(std::size(kPreviewedEditions) <= kMostRuns);

// The run log: UTF-16LE after its byte order mark, as UTF-8 lines without
// carriage returns.
std::string ReadRunLog(const std::string& file) {
  std::ifstream stream(file, std::ios::binary);
  std::stringstream bytes;
  bytes << stream.rdbuf();
  const std::string data = bytes.str();
  if (data.size() < 2 || data.compare(0, 2, "\xFF\xFE") != 0) return data;
  std::u16string units;
  for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                            (static_cast<unsigned char>(data[i + 1]) << 8));
    if (unit != u'\r') units += unit;
  }
  return standin::Utf16ToUtf8(units);
}

bool NoSpaceLeft(const std::string& folder) {
  struct statvfs space = {};
  return statvfs(folder.c_str(), &space) == 0 && space.f_bavail == 0;
}

// One edition's machine and run.
struct Run {
  standin::Edition edition;
  std::string root, machine, hostFolder, log;
  pid_t child = -1;
};

// Makes the machine of `run.edition` below `runs.scratch`, with `module`
// installed in `gameFolder`.  False with `error` for a game folder off
// drive C:; throws for a machine that cannot be made.
bool MakeMachine(const std::string& module, const std::u16string& gameFolder,
                 const PreviewRuns& runs, Run* run, std::string* error) {
  run->root = runs.scratch + "/" + standin::EditionName(run->edition);
  run->machine = run->root + "/machine";
  run->log = runs.withLog ? run->root + "/quorvane.log" : "";
  fs::create_directories(run->root);
  standin::MachineSettings settings;
  settings.edition = run->edition;
  settings.skipPause = true;
  settings.wow64 = runs.wow64;
  settings.elevated = runs.scope == PreviewScope::kAllUsers;
  standin::InitMachine(run->machine, settings);
  standin::UseMachineFolder(run->machine);
  if (!standin::WindowsToHostPath(gameFolder, &run->hostFolder)) {
    *error = "the game folder '" + standin::Utf16ToUtf8(gameFolder) + "' is not a path on drive C:";
    return false;
  }
  fs::create_directories(run->hostFolder);
  std::ofstream(run->hostFolder + "/game_gdf.dll", std::ios::binary) << module;
  return true;
}

// Every edition's machine, made before any run starts, in the table's
// order.  False with `error` when one could not be made; `runs` holds those
// that were (fewer once the check is interrupted).
bool MakeMachines(const std::string& module, const std::u16string& gameFolder,
                  const PreviewRuns& previewRuns, std::vector<Run>* runs, std::string* error) {
  bool made = true;
  try {
    for (standin::Edition edition : kPreviewedEditions) {
      Run run;
      run.edition = edition;
      made = MakeMachine(module, gameFolder, previewRuns, &run, error);
      if (!made) break;
      runs->push_back(run);
      if (Interrupted()) break;
    }
  } catch (const std::exception& e) {
    *error = std::string("cannot make a simulated machine: ") + e.what();
    made = false;
  }
  standin::UseMachineFolder("");
  return made;
}

// What the run left on its machine, read once it ended with `exit`.
// `whileThere` (if any) is called with the edition and the module's path
// while the machine is in use.  Throws when the machine cannot be read.
EditionPreview ReadPreview(const Run& run, const ToolExit& exit, const std::u16string& modulePath,
                           const std::u16string& gameFolder, const PreviewRuns& runs,
                           const WhileThere& whileThere) {
  EditionPreview preview;
  preview.edition = run.edition;
  preview.scope = runs.scope;
  preview.exitStatus = exit.status;
  preview.signal = exit.signal;
  preview.diskFull = exit.status != 0 && NoSpaceLeft(run.root);
  if (runs.withLog) preview.log = ReadRunLog(run.log);
  standin::UseMachineFolder(run.machine);
  preview.mechanism = ReadMechanism(modulePath, runs.scope);
  const std::u16string taskFolders = TaskFoldersRoot(runs.scope);
  if (!taskFolders.empty()) preview.shortcuts = standin::ReadShortcutFiles(taskFolders);
  if (standin::ExplorerShowsGdfTasks()) {
    if (auto game = standin::FindGameRegistration(modulePath)) {
      preview.explorerTasksShown =
          SUCCEEDED(standin::ReadExplorerTasks(*game, &preview.explorerTasks));
    }
  }
  for (const standin::MachineEvent& event : standin::ReadEvents()) {
    if (event.kind == "MessageBox")
      preview.messageBoxes.push_back(event.caption + ": " + event.text);
  }
  if (whileThere) whileThere(run.edition, modulePath);
  if (preview.mechanism == Mechanism::kNothing) {
    preview.explorerVerdict = ExplorerVerdict(modulePath, gameFolder, runs.scope);
  }
  return preview;
}

// Each machine is removed as soon as it has been read, side by side with
// the rest: removing thousands of small files is mostly waiting for the
// disk (a file system that discards freed blocks at once takes seconds),
// and removals that wait together take hardly longer than one.
class MachineRemovals {
 public:
  MachineRemovals() = default;
  MachineRemovals(const MachineRemovals&) = delete;
  MachineRemovals& operator=(const MachineRemovals&) = delete;
  ~MachineRemovals() {
    for (std::thread& removal : removals_) removal.join();
  }

  void Remove(const std::string& root) {
    try {
      removals_.emplace_back([root] {
        std::error_code ignored;
        fs::remove_all(root, ignored);
      });
    } catch (const std::system_error&) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
  }

 private:
  std::vector<std::thread> removals_;
};

}  // namespace

bool PreviewEditions(const std::string& module, const std::u16string& gameFolder,
                     const PreviewRuns& previewRuns, const WhileThere& whileThere,
                     std::vector<EditionPreview>* previews, std::string* error) {
  // Every machine made first, then every run started: the runs go side by
  // side, each on its own machine, and are read back in the table's order.
  std::vector<Run> runs;
  bool made = MakeMachines(module, gameFolder, previewRuns, &runs, error);
  for (std::size_t slot = 0; made && slot < runs.size(); ++slot) {
    Run& run = runs[slot];
    run.child = StartTool(previewRuns.tool, run.hostFolder, run.machine, run.log, slot);
  }
  const std::u16string modulePath = gameFolder + u"\\game_gdf.dll";
  {
    MachineRemovals removals;
    for (std::size_t slot = 0; slot < runs.size(); ++slot) {
      const Run& run = runs[slot];
      const ToolExit exit = WaitForTool(run.child, slot);
      if (made && !Interrupted()) {
        try {
          previews->push_back(
              ReadPreview(run, exit, modulePath, gameFolder, previewRuns, whileThere));
        } catch (const std::exception& e) {
          *error = std::string("cannot read the simulated machine: ") + e.what();
          made = false;
        }
        standin::UseMachineFolder("");
      }
      removals.Remove(run.root);
    }
  }
  if (Interrupted()) {
    *error = "interrupted";
    return false;
  }
  return made;
}

}  // namespace gdfpack
