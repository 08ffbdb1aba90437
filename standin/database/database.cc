#include "standin/database/database.h"

#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <unordered_map>

#include "standin/base/unicode.h"
#include "standin/database/database_failure.h"

namespace standin {
namespace {

std::atomic<pid_t> g_process{0};

void ForgetProcess() { g_process.store(0, std::memory_order_relaxed); }

// Statements stay prepared for the connection they were made on, with the
// connection's change probe; a new connection (or a process forked off with
// the old one) starts afresh.
struct StatementCache {
  sqlite3* db = nullptr;
  int owner = 0;
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  std::unique_ptr<DatabaseChangeProbe> probe;
};

StatementCache& Cache() {
  static StatementCache* cache = new StatementCache;  // lives to the very end
  return *cache;
}

void ReleaseCache(StatementCache& cache) {
  // Statements inherited through fork() belong to the parent's connection
  // and are left alone.
  const bool own = cache.owner == CurrentProcess();
  if (own) {
    for (auto& entry : cache.statements) sqlite3_finalize(entry.second);
  }
  if (cache.probe && !own) cache.probe->Abandon();
  cache.probe.reset();
  cache.statements.clear();
  cache.db = nullptr;
  cache.owner = 0;
}

// The cache of `db` in this process.  The caller holds DatabaseMutex().
StatementCache& CacheFor(sqlite3* db) {
  StatementCache& cache = Cache();
  if (cache.db != db || cache.owner != CurrentProcess()) {
    ReleaseCache(cache);
    cache.db = db;
    cache.owner = CurrentProcess();
  }
  return cache;
}

void ConfigureConnection(sqlite3* db) {
  // A call that meets another process's lock waits, as Windows serialises
  // registry access; only a lock held past the bound stops the program.
  sqlite3_busy_timeout(db, LockTimeoutMilliseconds());
  sqlite3_extended_result_codes(db, 1);
  // Nothing is forced to the disk (synchronous = OFF).  A process killed at
  // any moment still leaves a whole database, as SQLite hands every change
  // to the host's kernel before it returns; only the host's own crash could
  // lose recent changes or spoil the file, and a machine folder is a
  // simulation that `quorvane-machine init` makes again.  The four forced
  // writes of the checkpoint that ends each run took 1.5 ms of a removal's
  // 9 ms on the machines this is measured on.
  Execute(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = OFF; PRAGMA cache_size = -16384;");
}

}  // namespace

int CurrentProcess() {
  pid_t process = g_process.load(std::memory_order_relaxed);
  if (process == 0) {
    static const bool registered = pthread_atfork(nullptr, nullptr, ForgetProcess) == 0;
    process = getpid();
    // Without the fork handler the id could outlive a fork: ask each time.
    if (registered) g_process.store(process, std::memory_order_relaxed);
  }
  return process;
}

std::mutex& DatabaseMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

sqlite3* Connection::Get() const { return db_ && owner_ == CurrentProcess() ? db_ : nullptr; }

void Connection::Open(const std::string& path, int flags) {
  Close();
  // SQLite's memory statistics take a lock on every allocation; nothing
  // reads them.  Only possible before SQLite's first use in the process.
  static const int statistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)statistics;
  sqlite3* db = nullptr;
  // Every use of a connection holds DatabaseMutex(), so SQLite's own
  // locking of it would only repeat that.
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    FailMachineSetup("cannot open the database " + path + ": " + message);
  }
  try {
    ConfigureConnection(db);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  db_ = db;
  owner_ = CurrentProcess();
}

int Connection::Close() {
  int rc = SQLITE_OK;
  if (db_ && owner_ == CurrentProcess()) {
    {
      std::lock_guard<std::mutex> use(DatabaseMutex());
      StatementCache& cache = Cache();
      if (cache.db == db_) ReleaseCache(cache);
    }
    rc = sqlite3_close_v2(db_);
  }
  db_ = nullptr;
  owner_ = 0;
  return rc;
}

void Execute(sqlite3* db, const char* sql, const char* what) {
  if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
    StopForDatabase(db, rc, what);
  }
}

DatabaseVersion CurrentVersion(sqlite3* db) {
  StatementCache& cache = CacheFor(db);
  if (!cache.probe) cache.probe = std::make_unique<DatabaseChangeProbe>(db);
  return cache.probe->Read(CurrentProcess());
}

Query::Query(sqlite3* db, const char* sql) : db_(db) {
  StatementCache& cache = CacheFor(db);
  sqlite3_stmt*& cached = cache.statements[sql];
  if (!cached) {
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
    if (rc != SQLITE_OK) {
      cached = nullptr;
      cache.statements.erase(sql);
      // Our statements are fixed: only a lock held past the bound or a
      // database that is damaged or not a machine's refuses them, and
      // neither is an answer the registry could give.  Memory running
      // out stays a failed call.
      if ((rc & 0xFF) != SQLITE_NOMEM) StopForDatabase(db, rc, "cannot prepare a statement");
      return;
    }
  }
  statement_ = cached;
}

Query::~Query() {
  if (statement_) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
}

Query& Query::Bind(int index, std::int64_t number) {
  if (statement_) sqlite3_bind_int64(statement_, index, number);
  return *this;
}

Query& Query::BindStaticText(int index, const std::string& text) {
  if (statement_) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  return *this;
}

Query& Query::BindText(int index, std::string_view text) {
  if (statement_) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  return *this;
}

Query& Query::BindBlob(int index, std::string_view data) {
  if (statement_) {
    // A non-null pointer keeps an empty value an empty blob, not NULL.
    sqlite3_bind_blob(statement_, index, data.empty() ? "" : data.data(),
                      static_cast<int>(data.size()), SQLITE_TRANSIENT);
  }
  return *this;
}

int Query::Step() {
  if (!statement_) return SQLITE_ERROR;
  const int rc = sqlite3_step(statement_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && StopsProgram(rc)) {
    StopForDatabase(db_, rc, "a statement failed");
  }
  return rc;
}

bool Query::Run() { return Step() == SQLITE_DONE; }

bool Query::Next(const char* what) {
  if (!statement_) StopForDatabase(db_, SQLITE_NOMEM, what);
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) StopForDatabase(db_, rc, what);
  return false;
}

std::int64_t Query::Number(int column) { return sqlite3_column_int64(statement_, column); }

std::string Query::Bytes(int column) {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

std::u16string Query::Name(int column) {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? Utf8ToUtf16(std::string_view(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size)))
              : std::u16string();
}

Transaction::Transaction(sqlite3* db) : db_(db) { ok_ = Query(db, "BEGIN IMMEDIATE").Run(); }

Transaction::~Transaction() {
  // Also while an exception that stops the program passes: nothing here
  // may throw.
  if (ok_ && !committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::Commit() {
  committed_ = ok_ && Query(db_, "COMMIT").Run();
  return committed_;
}

}  // namespace standin
