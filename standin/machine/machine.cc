#include "standin/machine/machine.h"

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "standin/database/database.h"
#include "standin/database/database_failure.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/heap_setting.h"
#include "standin/machine/machine_creation.h"
#include "standin/machine/machine_folder.h"
#include "standin/machine/run_lock.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// What this process knows of its machine.  `setupMutex` guards it.
struct MachineState {
  std::mutex setupMutex;
  bool folderChosen = false;
  std::string folder;
  Connection connection;
  std::optional<MachineSettings> settings;
  RunLock runLock;  // held while the process uses the machine
  pid_t runLockOwner = 0;
  int runLoggedBy = 0;  // the process whose run start the log holds
};

MachineState& State() {
  static MachineState* state = new MachineState;  // lives to the very end
  return *state;
}

// Forgets the connection.  A connection that a parent process opened before
// fork() is left alone: closing it here could disturb the parent's locks.
void DropConnection(MachineState& state) {
  state.connection.Close();
  state.settings.reset();
  state.runLock.Release();
  state.runLockOwner = 0;
  state.runLoggedBy = 0;
}

const std::string& FolderLocked(MachineState& state) {
  if (!state.folderChosen) {
    state.folder = DefaultMachineFolder();
    state.folderChosen = true;
  }
  return state.folder;
}

void EnsureMachineLocked(MachineState& state) {
  // A connection this process opened means the machine is there: no need to
  // look at the folder again for every path on drive C.
  if (state.connection.Get()) return;
  const std::string& folder = FolderLocked(state);
  if (state.runLockOwner != CurrentProcess()) {
    // Nothing is made in a folder that is not a machine's, not even the
    // lock file.
    RefuseForeignFolder(folder, false);
    CreateMachineFolder(folder);
    state.runLock.AcquireShared(folder, LockTimeoutMilliseconds());
    state.runLockOwner = CurrentProcess();
  }
  if (fs::exists(fs::path(folder) / kMachineDatabaseName)) return;
  CreateMachine(folder, MachineSettings(), /*reset=*/false, /*replaceForeign=*/false);
}

// Closing at exit checkpoints the log into machine.db, so that a finished
// run leaves the folder tidy.  A thread still busy with the machine keeps it.
void CloseAtExit() {
  MachineState& state = State();
  std::unique_lock<std::mutex> lock(state.setupMutex, std::try_to_lock);
  if (lock.owns_lock()) DropConnection(state);
}

sqlite3* DatabaseLocked(MachineState& state) {
  if (sqlite3* db = state.connection.Get()) return db;
  // The process's heap is set up before the registry scans this connection
  // serves (heap_setting.h).
  static const bool heapKept = KeepFreedMemory();
  (void)heapKept;
  // A connection inherited through fork() goes; the run lock this process
  // took for drive C, if any, stays.
  if (state.connection.Held()) DropConnection(state);
  EnsureMachineLocked(state);
  state.connection.Open((fs::path(state.folder) / kMachineDatabaseName).string(),
                        SQLITE_OPEN_READWRITE);
  static const bool registered = std::atexit(CloseAtExit) == 0;
  (void)registered;
  return state.connection.Get();
}

}  // namespace

const std::string& MachineFolder() {
  MachineState& state = State();
  std::lock_guard<std::mutex> lock(state.setupMutex);
  return FolderLocked(state);
}

void UseMachineFolder(const std::string& folder) {
  MachineState& state = State();
  std::lock_guard<std::mutex> lock(state.setupMutex);
  DropConnection(state);
  state.folderChosen = !folder.empty();
  state.folder = folder.empty() ? folder : AbsoluteFolder(folder);
}

void InitMachine(const std::string& folder, const MachineSettings& settings, bool replaceForeign) {
  MachineState& state = State();
  std::lock_guard<std::mutex> lock(state.setupMutex);
  // The files of an open connection are about to go.
  DropConnection(state);
  RefuseForeignFolder(folder, replaceForeign);
  CreateMachineFolder(folder);
  // No program may be using the machine while it is reset.
  RunLock alone;
  alone.AcquireExclusive(folder, LockTimeoutMilliseconds());
  CreateMachine(folder, settings, /*reset=*/true, replaceForeign);
}

void EnsureMachine() {
  MachineState& state = State();
  std::lock_guard<std::mutex> lock(state.setupMutex);
  EnsureMachineLocked(state);
}

sqlite3* MachineDatabase() {
  MachineState& state = State();
  std::lock_guard<std::mutex> lock(state.setupMutex);
  return DatabaseLocked(state);
}

MachineSettings ReadSettings() {
  MachineState& state = State();
  std::lock_guard<std::mutex> lock(state.setupMutex);
  if (!state.settings || !state.connection.Get()) {
    sqlite3* db = DatabaseLocked(state);
    std::lock_guard<std::mutex> use(DatabaseMutex());
    state.settings = LoadSettings(db);
  }
  return *state.settings;
}

void WriteSettings(const MachineSettings& settings) {
  MachineState& state = State();
  std::lock_guard<std::mutex> lock(state.setupMutex);
  sqlite3* db = DatabaseLocked(state);
  MachineSettings stored = settings;
  if (stored.user.empty()) {
    // Keep the profile the machine has.
    std::lock_guard<std::mutex> use(DatabaseMutex());
    stored.user = LoadSettings(db).user;
  } else {
    stored.user = ResolveUser(stored.user);
  }
  // A new profile, or another edition's folders.
  LayOutDriveC(state.folder, stored, stored.user);
  std::lock_guard<std::mutex> use(DatabaseMutex());
  StoreSettings(db, stored);
  state.settings = stored;
}

std::string UserName() { return ReadSettings().user; }

std::string DriveCFolder() {
  EnsureMachine();
  return DriveCIn(MachineFolder());
}

bool RunStartLogged() { return State().runLoggedBy == CurrentProcess(); }

void NoteRunStartLogged() { State().runLoggedBy = CurrentProcess(); }

}  // namespace standin
