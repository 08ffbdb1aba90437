#include "standin/machine.h"

#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "standin/command_line.h"
#include "standin/database.h"
#include "standin/database_failure.h"
#include "standin/machine_folder.h"
#include "standin/registry_store.h"
#include "standin/run_lock.h"
#include "standin/unicode.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

constexpr const char* kDatabaseName = "machine.db";
constexpr const char* kLockName = ".machine.lock";

// The folders of drive C that 64-bit Windows 7 has from the start (the
// "(x86)" and SysWOW64 ones are 32-bit programs' view); <user> is the
// profile name.
constexpr const char* kDriveCLayout[] = {
    "ProgramData",
    "Program Files",
    "Program Files/Common Files",
    "Program Files (x86)",
    "Program Files (x86)/Common Files",
    "Windows/system32",
    "Windows/SysWOW64",
    "users/<user>/AppData/Local",
    "users/<user>/AppData/Roaming",
    "users/<user>/Desktop",
    "users/<user>/Documents",
    "users/Public/Desktop",
    "users/Public/Documents",
};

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

// Memory a process frees stays with it: on the virtual machines this runs
// on, a page fault costs tens of microseconds, and glibc's habit of handing
// large blocks and the top of the heap back to the system made every
// registry scan over a big key fault its pages in afresh.  What a process
// uses at its peak is unchanged.
bool KeepFreedMemory() {
  constexpr int kBytes = 32 * 1024 * 1024;
  return mallopt(M_MMAP_THRESHOLD, kBytes) == 1 && mallopt(M_TRIM_THRESHOLD, kBytes) == 1;
}

MachineState& State() {
  static MachineState* state = [] {
    KeepFreedMemory();
    return new MachineState;  // lives to the very end
  }();
  return *state;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("quorvane machine: " + what);
}

std::string ResolveUser(const std::string& user) {
  std::string name = user;
  if (name.empty()) {
    const char* fromEnvironment = std::getenv("USER");
    if (fromEnvironment) name = fromEnvironment;
  }
  // A profile name is one folder name.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    name = "user";
  }
  return name;
}

void CreateSchema(sqlite3* db) {
  std::unique_lock<std::mutex> use(DatabaseMutex());
  Execute(db,
          "CREATE TABLE IF NOT EXISTS settings("
          "  name TEXT PRIMARY KEY,"
          "  value TEXT NOT NULL);"
          "CREATE TABLE IF NOT EXISTS events("
          "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
          "  kind TEXT NOT NULL,"
          "  caption TEXT NOT NULL,"
          "  text TEXT NOT NULL,"
          "  time INTEGER NOT NULL,"  // milliseconds since 1970
          "  pid INTEGER NOT NULL);");
  use.unlock();
  CreateRegistrySchema(db);
  use.lock();
  Query roots(db, "SELECT count(*) FROM registry_keys WHERE parent IS NULL");
  if (!roots.Next() || roots.Number(0) != 4) Fail("cannot create the registry's root keys");
}

// The caller holds DatabaseMutex().
void StoreSettings(sqlite3* db, const MachineSettings& settings) {
  Execute(db, "BEGIN IMMEDIATE");
  try {
    const std::pair<const char*, std::string> rows[] = {
        {"edition", EditionName(settings.edition)},
        {"elevated", settings.elevated ? "1" : "0"},
        {"skip_pause", settings.skipPause ? "1" : "0"},
        {"block_games", settings.blockGames ? "1" : "0"},
        {"wow64", settings.wow64 ? "1" : "0"},
        {"user", settings.user},
    };
    for (const auto& [name, value] : rows) {
      Query insert(db, "INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)");
      insert.BindText(1, name).BindText(2, value).Next();
    }
    Execute(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The caller holds DatabaseMutex().
MachineSettings LoadSettings(sqlite3* db) {
  MachineSettings settings;
  Query select(db, "SELECT name, value FROM settings");
  while (select.Next()) {
    const std::string name = select.Bytes(0);
    const std::string value = select.Bytes(1);
    if (name == "edition") {
      ParseEdition(value, &settings.edition);
    } else if (name == "elevated") {
      settings.elevated = value == "1";
    } else if (name == "skip_pause") {
      settings.skipPause = value == "1";
    } else if (name == "block_games") {
      settings.blockGames = value == "1";
    } else if (name == "wow64") {
      settings.wow64 = value == "1";
    } else if (name == "user") {
      settings.user = value;
    }
  }
  settings.user = ResolveUser(settings.user);
  return settings;
}

void RemoveDatabaseFiles(const fs::path& database) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    fs::remove(database.string() + suffix, ignored);
  }
}

// Throws when `folder` holds something that is not a machine's, unless
// `replaceForeign` is set.
void RefuseForeignFolder(const std::string& folder, bool replaceForeign) {
  std::string example;
  if (!replaceForeign && InspectMachineFolder(folder, &example) == MachineFolderKind::kForeign) {
    throw MachineUnusable("quorvane machine: " + ForeignFolderMessage(folder, example));
  }
}

// Holds the machine folder's lock file, so that one process at a time
// creates or resets the machine.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    const std::string path = (folder / kLockName).string();
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) Fail("cannot create " + path + ": " + std::strerror(errno));
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        close(fd_);
        Fail("cannot lock " + path + ": " + std::strerror(error));
      }
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    flock(fd_, LOCK_UN);
    close(fd_);
  }

 private:
  int fd_ = -1;
};

// Creates the folders of drive C, with the profile of `user`.
void LayOutDriveC(const fs::path& folder, const std::string& user) {
  for (std::string relative : kDriveCLayout) {
    const std::size_t mark = relative.find("<user>");
    if (mark != std::string::npos) relative.replace(mark, 6, user);
    std::error_code error;
    fs::create_directories(folder / "drive_c" / relative, error);
    if (error) Fail("cannot create drive C folder " + relative + ": " + error.message());
  }
}

// Lays out drive C and writes a fresh database.  The database is built
// under another name and renamed into place, so that a process that finds
// machine.db always finds a whole machine.  When `reset` is false, an
// existing machine is left as it is.  A folder that holds something else
// is refused unless `replaceForeign` is set.
void CreateMachine(const fs::path& folder, const MachineSettings& requested, bool reset,
                   bool replaceForeign) {
  RefuseForeignFolder(folder.string(), replaceForeign);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) Fail("cannot create the machine folder " + folder.string() + ": " + error.message());
  FolderLock lock(folder);

  const fs::path database = folder / kDatabaseName;
  if (!reset && fs::exists(database)) return;
  // Again under the lock: what another process made meanwhile counts.
  RefuseForeignFolder(folder.string(), replaceForeign);

  MachineSettings settings = requested;
  settings.user = ResolveUser(settings.user);

  RemoveDatabaseFiles(database);
  fs::remove_all(folder / "drive_c", error);
  if (error) Fail("cannot remove " + (folder / "drive_c").string() + ": " + error.message());
  LayOutDriveC(folder, settings.user);

  const fs::path fresh = folder / (std::string(kDatabaseName) + ".new");
  RemoveDatabaseFiles(fresh);
  Connection connection;
  connection.Open(fresh.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* db = connection.Get();
  try {
    Execute(db, "PRAGMA journal_mode = WAL");
    CreateSchema(db);
    std::lock_guard<std::mutex> use(DatabaseMutex());
    StoreSettings(db, settings);
  } catch (...) {
    connection.Close();
    RemoveDatabaseFiles(fresh);
    throw;
  }
  if (connection.Close() != SQLITE_OK) Fail("cannot close the new database");
  fs::rename(fresh, database, error);
  if (error) Fail("cannot put the database in place: " + error.message());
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

// Relative folders are taken from the current directory once, so that a
// later change of directory does not move the machine.
std::string Absolute(const std::string& folder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  return error ? folder : absolute.lexically_normal().string();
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
  const fs::path folder = FolderLocked(state);
  if (state.runLockOwner != CurrentProcess()) {
    // Nothing is made in a folder that is not a machine's, not even the
    // lock file.
    RefuseForeignFolder(folder.string(), false);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) Fail("cannot create the machine folder " + folder.string() + ": " + error.message());
    state.runLock.AcquireShared(folder.string(), LockTimeoutMilliseconds());
    state.runLockOwner = CurrentProcess();
  }
  if (fs::exists(folder / kDatabaseName)) return;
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
  // A connection inherited through fork() goes; the run lock this process
  // took for drive C, if any, stays.
  if (state.connection.Held()) DropConnection(state);
  EnsureMachineLocked(state);
  state.connection.Open((fs::path(state.folder) / kDatabaseName).string(),
                        SQLITE_OPEN_READWRITE);
  static const bool registered = std::atexit(CloseAtExit) == 0;
  (void)registered;
  return state.connection.Get();
}

std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The process's command line with the program named by its file name alone.
std::string RunCommandLine() {
  std::vector<std::u16string> argv = ProcessArguments();
  if (!argv.empty()) argv[0] = argv[0].substr(argv[0].find_last_of(u"/\\") + 1);
  return Utf16ToUtf8(BuildCommandLine(argv));
}

}  // namespace

const char* EditionName(Edition edition) {
  switch (edition) {
    case Edition::kXp:
      return "xp";
    case Edition::kVista:
      return "vista";
    case Edition::kWin7:
      return "win7";
  }
  return "win7";
}

bool ParseEdition(std::string_view text, Edition* edition) {
  for (Edition candidate : {Edition::kXp, Edition::kVista, Edition::kWin7}) {
    if (text == EditionName(candidate)) {
      *edition = candidate;
      return true;
    }
  }
  return false;
}

std::string DefaultMachineFolder() {
  const char* named = std::getenv("QUORVANE_MACHINE");
  if (named && *named) {
    // Taken from each program's current folder, a relative name would put
    // a machine wherever a program happens to start.
    if (named[0] != '/') {
      throw MachineUnusable(std::string("quorvane machine: QUORVANE_MACHINE is '") + named +
                            "', a relative path; set it to an absolute one (such as $PWD/" +
                            named + ")");
    }
    return Absolute(named);
  }
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/quorvane/machine";
  std::string home;
  if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && *fromEnvironment) {
    home = fromEnvironment;
  } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  } else {
    home = "/tmp";
  }
  return home + "/.local/share/quorvane/machine";
}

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
  state.folder = folder.empty() ? folder : Absolute(folder);
}

void InitMachine(const std::string& folder, const MachineSettings& settings,
                 bool replaceForeign) {
  MachineState& state = State();
  std::lock_guard<std::mutex> lock(state.setupMutex);
  // The files of an open connection are about to go.
  DropConnection(state);
  RefuseForeignFolder(folder, replaceForeign);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) Fail("cannot create the machine folder " + folder + ": " + error.message());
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
    LayOutDriveC(state.folder, stored.user);
  }
  std::lock_guard<std::mutex> use(DatabaseMutex());
  StoreSettings(db, stored);
  state.settings = stored;
}

std::string UserName() { return ReadSettings().user; }

std::string DriveCFolder() {
  EnsureMachine();
  return (fs::path(MachineFolder()) / "drive_c").string();
}

void AppendEvent(std::string_view kind, std::string_view caption, std::string_view text) {
  sqlite3* db = MachineDatabase();
  std::lock_guard<std::mutex> use(DatabaseMutex());
  // A process's first entry in this machine's log is preceded by one that
  // marks where its run begins, with its command line.
  MachineState& state = State();
  std::vector<std::array<std::string, 3>> rows;
  if (state.runLoggedBy != CurrentProcess()) {
    rows.push_back({"Run", "", RunCommandLine()});
    state.runLoggedBy = CurrentProcess();
  }
  rows.push_back({std::string(kind), std::string(caption), std::string(text)});
  for (const auto& row : rows) {
    Query insert(db,
                 "INSERT INTO events(kind, caption, text, time, pid) "
                 "VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.BindText(1, row[0]).BindText(2, row[1]).BindText(3, row[2]);
    insert.Bind(4, NowMilliseconds()).Bind(5, static_cast<std::int64_t>(getpid()));
    insert.Next();
  }
}

std::vector<MachineEvent> ReadEvents() {
  sqlite3* db = MachineDatabase();
  std::lock_guard<std::mutex> use(DatabaseMutex());
  std::vector<MachineEvent> events;
  Query select(db, "SELECT id, kind, caption, text, pid FROM events ORDER BY id");
  while (select.Next()) {
    events.push_back(
        {select.Number(0), select.Bytes(1), select.Bytes(2), select.Bytes(3), select.Number(4)});
  }
  return events;
}

}  // namespace standin
