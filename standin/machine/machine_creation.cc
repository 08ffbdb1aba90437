#include "standin/machine/machine_creation.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "standin/database/database.h"
#include "standin/database/database_failure.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine_folder.h"
#include "standin/registry_store/registry_store.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

constexpr const char* kLockName = ".machine.lock";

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
  if (!roots.Next() || roots.Number(0) != 4) {
    FailMachineSetup("cannot create the registry's root keys");
  }
}

void RemoveDatabaseFiles(const fs::path& database) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    fs::remove(database.string() + suffix, ignored);
  }
}

// Holds the machine folder's lock file, so that one process at a time
// creates or resets the machine.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    const std::string path = (folder / kLockName).string();
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) FailMachineSetup("cannot create " + path + ": " + std::strerror(errno));
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        close(fd_);
        FailMachineSetup("cannot lock " + path + ": " + std::strerror(error));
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

}  // namespace

void CreateMachineFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    FailMachineSetup("cannot create the machine folder " + folder + ": " + error.message());
  }
}

void CreateMachine(const std::string& folder, const MachineSettings& requested, bool reset,
                   bool replaceForeign) {
  RefuseForeignFolder(folder, replaceForeign);
  CreateMachineFolder(folder);
  FolderLock lock(folder);

  const fs::path database = fs::path(folder) / kMachineDatabaseName;
  if (!reset && fs::exists(database)) return;
  // Again under the lock: what another process made meanwhile counts.
  RefuseForeignFolder(folder, replaceForeign);

  MachineSettings settings = requested;
  settings.user = ResolveUser(settings.user);

  RemoveDatabaseFiles(database);
  std::error_code error;
  fs::remove_all(DriveCIn(folder), error);
  if (error) FailMachineSetup("cannot remove " + DriveCIn(folder) + ": " + error.message());
  LayOutDriveC(folder, settings, settings.user);

  const fs::path fresh = fs::path(folder) / (std::string(kMachineDatabaseName) + ".new");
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
  if (connection.Close() != SQLITE_OK) FailMachineSetup("cannot close the new database");
  fs::rename(fresh, database, error);
  if (error) FailMachineSetup("cannot put the database in place: " + error.message());
}

}  // namespace standin
