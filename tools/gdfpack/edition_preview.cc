#include "tools/gdfpack/edition_preview.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "gdf/primary_task.h"
#include "identity/upgrade_keys.h"
#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"
#include "standin/process/event_log.h"

namespace gdfpack {

namespace {

namespace fs = std::filesystem;

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};

// The tool's runs under way, one slot an edition.
constexpr std::size_t kMostRuns = 16;
static_assert(std::size(kPreviewedEditions) <= kMostRuns);

volatile std::sig_atomic_t caughtSignal = 0;
volatile pid_t runningTools[kMostRuns] = {};

extern "C" void OnInterruption(int signal) {
  caughtSignal = signal;
  for (const volatile pid_t& slot : runningTools) {
    const pid_t child = slot;
    if (child > 0) kill(child, SIGKILL);
  }
}

struct ToolExit {
  int status = -1;  // -1: it did not exit normally
  int signal = 0;   // the signal that ended it
};

// Starts `program` in `folder` on the machine `machine`, without arguments
// but -log `log` when one is named, in run slot `slot`.  The child, or -1.
pid_t StartTool(const std::string& program, const std::string& folder, const std::string& machine,
                const std::string& log, std::size_t slot) {
  if (Interrupted()) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    for (int signal : kCaught) std::signal(signal, SIG_DFL);
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("QUORVANE_MACHINE", machine.c_str(), 1);
    unsetenv("QUORVANE_TRACE");
    // The tool writes nothing; whatever the platform draws (message boxes)
    // is read back from the machine's log instead.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    // The log is a host file outside the machine: drive Z: names it.
    const std::string logPath = "Z:" + log;
    if (log.empty()) {
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(program.c_str(), program.c_str(), "-log", logPath.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  runningTools[slot] = child;
  // A signal that came before the child was known ends it here.
  if (Interrupted()) kill(child, SIGKILL);
  return child;
}

// Waits for the run in slot `slot`; an interruption has ended it already.
ToolExit WaitForTool(pid_t child, std::size_t slot) {
  ToolExit exit;
  if (child <= 0) return exit;
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  runningTools[slot] = 0;
  if (waited != child) return exit;
  if (WIFEXITED(status)) exit.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

bool HasUpgradeEntries() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  WCHAR name[256];
  bool any = RegEnumKeyW(key, 0, name, 256) == ERROR_SUCCESS;
  RegCloseKey(key);
  return any;
}

// How the game stands registered on the current machine.  Of a Games
// Explorer registration, IGameExplorer2 made it when the machine offers that
// interface and the GDF declares a primary play task: the tool's own rule.
Mechanism ReadMechanism(const std::u16string& modulePath) {
  if (standin::ListGameRegistrations().empty()) {
    return HasUpgradeEntries() ? Mechanism::kUpgradeEntry : Mechanism::kNothing;
  }
  bool primary = false;
  HasPrimaryPlayTask(modulePath.c_str(), &primary);
  bool offered = false;
  if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    IGameExplorer2* explorer = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGameExplorer2, reinterpret_cast<void**>(&explorer))) &&
        explorer) {
      offered = true;
      explorer->Release();
    }
    CoUninitialize();
  }
  return offered && primary ? Mechanism::kExplorer2 : Mechanism::kExplorer;
}

// What the machine's Games Explorer answers when asked to register the
// module: S_OK, or why it refuses; S_OK as well when there is none to ask.
HRESULT ExplorerVerdict(const std::u16string& modulePath, const std::u16string& gameFolder) {
  HRESULT verdict = S_OK;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return verdict;
  IGameExplorer* explorer = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IGameExplorer, reinterpret_cast<void**>(&explorer))) &&
      explorer) {
    BSTR module = SysAllocString(modulePath.c_str());
    BSTR folder = SysAllocString((gameFolder + u"\\").c_str());
    GUID id = GUID_NULL;
    if (module && folder) verdict = explorer->AddGame(module, folder, GIS_ALL_USERS, &id);
    SysFreeString(module);
    SysFreeString(folder);
    explorer->Release();
  }
  CoUninitialize();
  return verdict;
}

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

// The common application data folder of the current machine, where the
// tool keeps its task shortcuts.
std::u16string CommonAppData() {
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return u"";
  }
  return folder;
}

}  // namespace

std::string MechanismText(Mechanism mechanism) {
  switch (mechanism) {
    case Mechanism::kExplorer2:
      return "IGameExplorer2::InstallGame (the Games Explorer keeps the tasks)";
    case Mechanism::kExplorer:
      return "IGameExplorer::AddGame, then the tool's task shortcuts";
    case Mechanism::kUpgradeEntry:
      return "an upgrade entry under GamesToFindOnWindowsUpgrade, then the tool's task shortcuts";
    case Mechanism::kNothing:
      break;
  }
  return "nothing registered";
}

void CatchInterruptions() {
  struct sigaction action = {};
  action.sa_handler = OnInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait for the tool returns at once
  for (int signal : kCaught) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return caughtSignal != 0; }

void EndWithTheInterruption() {
  const int signal = caughtSignal;
  std::signal(signal, SIG_DFL);
  raise(signal);
  _exit(128 + signal);
}

bool PreviewEditions(const std::string& module, const std::u16string& gameFolder,
                     const std::string& quorvane, const std::string& scratch, bool wow64,
                     bool withLog, const std::function<void(const std::u16string&)>& whileFirst,
                     std::vector<EditionPreview>* previews, std::string* error) {
  struct Run {
    standin::Edition edition;
    std::string root, machine, hostFolder, log;
    pid_t child = -1;
  };
  std::vector<Run> runs;
  bool made = true;
  // Every machine made first, then every run started: the runs go side by
  // side, each on its own machine, and are read back in the table's order.
  try {
    std::string hostFolder;
    for (standin::Edition edition : kPreviewedEditions) {
      Run run;
      run.edition = edition;
      run.root = scratch + "/" + standin::EditionName(edition);
      run.machine = run.root + "/machine";
      run.log = withLog ? run.root + "/quorvane.log" : "";
      fs::create_directories(run.root);
      standin::MachineSettings settings;
      settings.edition = edition;
      settings.skipPause = true;
      settings.wow64 = wow64;
      standin::InitMachine(run.machine, settings);
      standin::UseMachineFolder(run.machine);
      if (!standin::WindowsToHostPath(gameFolder, &run.hostFolder)) {
        *error =
            "the game folder '" + standin::Utf16ToUtf8(gameFolder) + "' is not a path on drive C:";
        made = false;
        break;
      }
      fs::create_directories(run.hostFolder);
      std::ofstream(run.hostFolder + "/game_gdf.dll", std::ios::binary) << module;
      runs.push_back(run);
      if (Interrupted()) break;
    }
  } catch (const std::exception& e) {
    *error = std::string("cannot make a simulated machine: ") + e.what();
    made = false;
  }
  standin::UseMachineFolder("");
  if (made) {
    for (std::size_t slot = 0; slot < runs.size(); ++slot) {
      runs[slot].child =
          StartTool(quorvane, runs[slot].hostFolder, runs[slot].machine, runs[slot].log, slot);
    }
  }

  // Each machine is removed as soon as it has been read, side by side with
  // the rest: removing thousands of small files is mostly waiting for the
  // disk (a file system that discards freed blocks at once takes seconds),
  // and removals that wait together take hardly longer than one.
  std::vector<std::thread> removals;
  auto remove = [&removals](const std::string& root) {
    try {
      removals.emplace_back([root] {
        std::error_code ignored;
        fs::remove_all(root, ignored);
      });
    } catch (const std::system_error&) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
  };
  const std::u16string modulePath = gameFolder + u"\\game_gdf.dll";
  for (std::size_t slot = 0; slot < runs.size(); ++slot) {
    const Run& run = runs[slot];
    const ToolExit exit = WaitForTool(run.child, slot);
    if (made && !Interrupted()) {
      try {
        EditionPreview preview;
        preview.edition = run.edition;
        preview.exitStatus = exit.status;
        preview.signal = exit.signal;
        preview.diskFull = exit.status != 0 && NoSpaceLeft(run.root);
        if (withLog) preview.log = ReadRunLog(run.log);
        standin::UseMachineFolder(run.machine);
        preview.mechanism = ReadMechanism(modulePath);
        preview.shortcuts =
            standin::ReadShortcutFiles(CommonAppData() + u"\\Microsoft\\Windows\\GameExplorer");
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
        if (slot == 0 && whileFirst) whileFirst(modulePath);
        if (preview.mechanism == Mechanism::kNothing) {
          preview.explorerVerdict = ExplorerVerdict(modulePath, gameFolder);
        }
        previews->push_back(std::move(preview));
      } catch (const std::exception& e) {
        *error = std::string("cannot read the simulated machine: ") + e.what();
        made = false;
      }
      standin::UseMachineFolder("");
    }
    remove(run.root);
  }
  for (std::thread& removal : removals) removal.join();
  if (Interrupted()) {
    *error = "interrupted";
    return false;
  }
  return made;
}

}  // namespace gdfpack
