#include "standin/registry_store.h"

#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "standin/database_failure.h"
#include "standin/machine.h"
#include "standin/unicode.h"

namespace standin {
namespace {

// Windows refuses a key name longer than this many units.
constexpr std::size_t kMaxKeyNameUnits = 255;

// The root keys have fixed ids, in the order of RegistryRoot.
constexpr RegistryKeyId kFirstRootId = 1;

const char* const kRootNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                                  "HKEY_CLASSES_ROOT", "HKEY_USERS"};

// Statements stay prepared for the connection they were made on; a new
// connection (or a process forked off with the old one) starts afresh.
struct StatementCache {
  sqlite3* db = nullptr;
  pid_t owner = 0;
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  int walMode = -1;  // whether the connection's database keeps a WAL; -1 until asked
  // The first page of the WAL index as SQLite mapped it for the connection;
  // the mapping stays until the connection closes, as SQLite's own readers
  // rely on.
  const volatile std::uint32_t* walIndex = nullptr;
};

StatementCache& Cache() {
  static StatementCache* cache = new StatementCache;  // lives to the very end
  return *cache;
}

void ReleaseCache(StatementCache& cache) {
  // Statements inherited through fork() belong to the parent's connection
  // and are left alone.
  if (cache.owner == CurrentProcess()) {
    for (auto& entry : cache.statements) sqlite3_finalize(entry.second);
  }
  cache.statements.clear();
  cache.walMode = -1;
  cache.walIndex = nullptr;
  cache.db = nullptr;
  cache.owner = 0;
}

// One use of a cached statement, reset when the use ends.  The caller holds
// MachineDatabaseMutex().
StatementCache& CacheFor(sqlite3* db) {
  StatementCache& cache = Cache();
  if (cache.db != db || cache.owner != CurrentProcess()) {
    ReleaseCache(cache);
    cache.db = db;
    cache.owner = CurrentProcess();
  }
  return cache;
}

class Query {
 public:
  Query(sqlite3* db, const char* sql) {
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
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query() {
    if (statement_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }

  bool ok() const { return statement_ != nullptr; }

  Query& Bind(int index, std::int64_t number) {
    if (statement_) sqlite3_bind_int64(statement_, index, number);
    return *this;
  }
  // The text must stay in place until the query ends.
  Query& BindStaticText(int index, const std::string& text) {
    if (statement_) {
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_STATIC);
    }
    return *this;
  }
  Query& BindText(int index, const std::string& text) {
    if (statement_) {
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
    }
    return *this;
  }
  Query& BindBlob(int index, std::string_view data) {
    if (statement_) {
      // A non-null pointer keeps an empty value an empty blob, not NULL.
      sqlite3_bind_blob(statement_, index, data.empty() ? "" : data.data(),
                        static_cast<int>(data.size()), SQLITE_TRANSIENT);
    }
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error.  A lock held past the bound and a
  // damaged database stop the program instead (StopForDatabase).
  int Step() {
    if (!statement_) return SQLITE_ERROR;
    const int rc = sqlite3_step(statement_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && StopsProgram(rc)) {
      StopForDatabase(sqlite3_db_handle(statement_), rc, "a statement failed");
    }
    return rc;
  }
  // Runs a statement that returns no rows.
  bool Run() { return Step() == SQLITE_DONE; }

  std::int64_t Number(int column) { return sqlite3_column_int64(statement_, column); }
  std::string Bytes(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
  }
  std::u16string Name(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? Utf8ToUtf16(std::string_view(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size)))
                : std::u16string();
  }
  sqlite3_stmt* statement() { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// A write transaction, rolled back unless committed.  BEGIN IMMEDIATE takes
// the write lock at once (waiting out the busy timeout), so two processes
// never both read a state and then both write on it.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { ok_ = Query(db, "BEGIN IMMEDIATE").Run(); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    // Also while an exception that stops the program passes: nothing here
    // may throw.
    if (ok_ && !committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool ok() const { return ok_; }
  bool Commit() {
    committed_ = ok_ && Query(db_, "COMMIT").Run();
    return committed_;
  }

 private:
  sqlite3* db_;
  bool ok_ = false;
  bool committed_ = false;
};

std::string Stored(std::u16string_view name) { return Utf16ToUtf8(name); }
std::string Folded(std::u16string_view name) { return Utf16ToUtf8(FoldCase(name)); }

// Folded(name) into `out`, whose storage is reused from call to call; ASCII
// names, by far the most common, skip the conversions.
void FoldInto(std::u16string_view name, std::string* out) {
  out->clear();
  for (char16_t unit : name) {
    if (unit >= 0x80) {
      *out = Folded(name);
      return;
    }
    out->push_back(static_cast<char>(FoldCase(unit)));
  }
}

// Splits "A\B\C" into its names.  An empty path names the key itself; an
// empty name or one over the limit makes the path malformed.
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* names) {
  names->clear();
  if (path.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find(u'\\', start);
    const std::u16string_view name =
        path.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos
                                                            : end - start);
    if (name.empty() || name.size() > kMaxKeyNameUnits) return false;
    names->push_back(name);
    if (end == std::u16string_view::npos) return true;
    start = end + 1;
  }
}

// The header of the WAL index, which every commit rewrites (its change
// counter moves by one each time).  It is read from the index's shared
// memory as SQLite's readers read it: the writer stores the second copy,
// then the first, so two equal copies are a whole header.  False when the
// index is not mapped, not yet set up, or being written.
const volatile std::uint32_t* MapWalIndex(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) {
    return nullptr;
  }
  volatile void* region = nullptr;
  constexpr int kIndexPageBytes = 32768;
  if (file->pMethods->xShmMap(file, 0, kIndexPageBytes, 0, &region) != SQLITE_OK || !region) {
    return nullptr;
  }
  return static_cast<const volatile std::uint32_t*>(region);
}

bool ReadWalIndexHeader(StatementCache& cache, std::array<std::uint32_t, 12>* header) {
  if (!cache.walIndex) cache.walIndex = MapWalIndex(cache.db);
  const volatile std::uint32_t* words = cache.walIndex;
  if (!words) return false;
  constexpr std::size_t kWords = 12;  // 48 bytes a copy
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::array<std::uint32_t, kWords> first;
    std::array<std::uint32_t, kWords> second;
    for (std::size_t i = 0; i < kWords; ++i) first[i] = words[i];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (std::size_t i = 0; i < kWords; ++i) second[i] = words[kWords + i];
    const bool initialised = (first[3] & 0xFFu) != 0;  // isInit, first byte of word 3
    if (first == second && initialised) {
      *header = first;
      return true;
    }
  }
  return false;
}

bool KeyExistsLocked(sqlite3* db, RegistryKeyId key) {
  Query query(db, "SELECT 1 FROM registry_keys WHERE id = ?1");
  return query.Bind(1, key).Step() == SQLITE_ROW;
}

// The child of `parent` with this name; nullopt when missing, or on error
// (then *failed is set).
std::optional<RegistryKeyId> ChildKey(sqlite3* db, RegistryKeyId parent, std::u16string_view name,
                                      bool* failed) {
  std::string folded;
  FoldInto(name, &folded);
  Query query(db, "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2");
  const int rc = query.Bind(1, parent).BindStaticText(2, folded).Step();
  if (rc == SQLITE_ROW) return query.Number(0);
  if (rc != SQLITE_DONE) *failed = true;
  return std::nullopt;
}

// Follows `names` down from `parent` as far as keys exist.  Returns the
// number of names found and the last key reached.
std::size_t WalkExisting(sqlite3* db, RegistryKeyId parent,
                         const std::vector<std::u16string_view>& names, RegistryKeyId* reached,
                         bool* failed) {
  *reached = parent;
  std::size_t found = 0;
  for (std::u16string_view name : names) {
    const std::optional<RegistryKeyId> child = ChildKey(db, *reached, name, failed);
    if (!child) break;
    *reached = *child;
    ++found;
  }
  return found;
}

// Creates what is missing of `names` below `parent`, inside the caller's
// write transaction; the key reached, or nothing on failure.
std::optional<RegistryKeyId> CreateKeyLocked(sqlite3* db, RegistryKeyId parent,
                                             const std::vector<std::u16string_view>& names) {
  if (!KeyExistsLocked(db, parent)) return std::nullopt;
  bool failed = false;
  RegistryKeyId reached = parent;
  const std::size_t found = WalkExisting(db, parent, names, &reached, &failed);
  if (failed) return std::nullopt;
  for (std::size_t i = found; i < names.size(); ++i) {
    Query insert(db, "INSERT INTO registry_keys(parent, name, folded) VALUES(?1, ?2, ?3)");
    if (!insert.Bind(1, reached).BindText(2, Stored(names[i])).BindText(3, Folded(names[i])).Run()) {
      return std::nullopt;
    }
    reached = sqlite3_last_insert_rowid(db);
  }
  return reached;
}

bool SetValueLocked(sqlite3* db, RegistryKeyId key, std::u16string_view name, std::uint32_t type,
                    std::string_view data) {
  // A value written again keeps its place and the name it was first given.
  // The key's foreign key refuses a value for a key that does not exist.
  Query upsert(db,
               "INSERT INTO registry_values(key, name, folded, type, data) "
               "VALUES(?1, ?2, ?3, ?4, ?5) "
               "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  return upsert.Bind(1, key)
      .BindText(2, Stored(name))
      .BindText(3, Folded(name))
      .Bind(4, type)
      .BindBlob(5, data)
      .Run();
}

std::atomic<pid_t> g_process{0};

void ForgetProcess() { g_process.store(0, std::memory_order_relaxed); }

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

std::string RegistryStringData(std::u16string_view text) {
  std::string data;
  data.reserve((text.size() + 1) * 2);
  for (char16_t unit : text) {
    data += static_cast<char>(unit & 0xFF);
    data += static_cast<char>(unit >> 8);
  }
  data.append(2, '\0');
  return data;
}

std::u16string RegistryStringText(std::string_view data) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                            (static_cast<unsigned char>(data[i + 1]) << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

void CreateRegistrySchema(sqlite3* db) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  const char* schema =
      "CREATE TABLE IF NOT EXISTS registry_keys("
      // AUTOINCREMENT: a deleted key's id is never given to a new key, so
      // a handle to the deleted one cannot reach its successor.
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
      "  parent INTEGER REFERENCES registry_keys(id) ON DELETE CASCADE,"
      "  name TEXT NOT NULL,"
      "  folded TEXT NOT NULL,"
      "  UNIQUE(parent, folded));"
      // Listings read names and ids from the index alone.
      "CREATE INDEX IF NOT EXISTS registry_keys_listing ON registry_keys(parent, folded, name);"
      "CREATE TABLE IF NOT EXISTS registry_values("
      "  id INTEGER PRIMARY KEY,"
      "  key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,"
      "  name TEXT NOT NULL,"
      "  folded TEXT NOT NULL,"
      "  type INTEGER NOT NULL,"
      "  data BLOB NOT NULL,"
      "  UNIQUE(key, folded));";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return;
  // Prepared here and finalised at once: the connection may be a new
  // machine's, closed right after.
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db,
                         "INSERT OR IGNORE INTO registry_keys(id, parent, name, folded) "
                         "VALUES(?1, NULL, ?2, ?2)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    return;
  }
  for (RegistryKeyId i = 0; i < 4; ++i) {
    sqlite3_bind_int64(insert, 1, kFirstRootId + i);
    sqlite3_bind_text(insert, 2, kRootNames[i], -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

void ReleaseRegistryStatements(sqlite3* db) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  StatementCache& cache = Cache();
  if (cache.db == db) ReleaseCache(cache);
}

RegistryKeyId RegistryStore::RootKey(RegistryRoot root) {
  return kFirstRootId + static_cast<RegistryKeyId>(root);
}

std::optional<RegistryKeyId> RegistryStore::OpenKey(RegistryKeyId parent,
                                                    std::u16string_view path, bool create) {
  std::vector<std::u16string_view> names;
  if (!SplitKeyPath(path, &names)) return std::nullopt;
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());

  // Most opens find every key already there: no write lock for those.
  bool failed = false;
  RegistryKeyId reached = parent;
  std::size_t found = WalkExisting(db_, parent, names, &reached, &failed);
  if (failed) return std::nullopt;
  if (found == names.size()) {
    if (names.empty() && !KeyExistsLocked(db_, parent)) return std::nullopt;
    return reached;
  }
  if (!create) return std::nullopt;

  // Walk again under the write lock: another process may have made or
  // deleted keys in between.
  Transaction transaction(db_);
  if (!transaction.ok()) return std::nullopt;
  const std::optional<RegistryKeyId> key = CreateKeyLocked(db_, parent, names);
  if (!key || !transaction.Commit()) return std::nullopt;
  return key;
}

std::optional<RegistryKeyId> RegistryStore::WriteKey(RegistryKeyId parent,
                                                     std::u16string_view path,
                                                     const std::vector<RegistryValue>& values) {
  std::vector<std::u16string_view> names;
  if (!SplitKeyPath(path, &names)) return std::nullopt;
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  Transaction transaction(db_);
  if (!transaction.ok()) return std::nullopt;
  const std::optional<RegistryKeyId> key = CreateKeyLocked(db_, parent, names);
  if (!key) return std::nullopt;
  for (const RegistryValue& value : values) {
    if (!SetValueLocked(db_, *key, value.name, value.type, value.data)) return std::nullopt;
  }
  if (!transaction.Commit()) return std::nullopt;
  return key;
}

std::optional<std::u16string> RegistryStore::KeyName(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  Query query(db_, "SELECT name FROM registry_keys WHERE id = ?1");
  if (query.Bind(1, key).Step() != SQLITE_ROW) return std::nullopt;
  return query.Name(0);
}

bool RegistryStore::KeyExists(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  return KeyExistsLocked(db_, key);
}

std::vector<std::u16string> RegistryStore::SubkeyNames(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  std::vector<std::u16string> names;
  Query query(db_, "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded");
  query.Bind(1, key);
  while (query.Step() == SQLITE_ROW) names.push_back(query.Name(0));
  return names;
}

std::vector<RegistrySubkey> RegistryStore::Subkeys(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  std::vector<RegistrySubkey> subkeys;
  Query query(db_, "SELECT name, id FROM registry_keys WHERE parent = ?1 ORDER BY folded");
  query.Bind(1, key);
  while (query.Step() == SQLITE_ROW) subkeys.push_back({query.Name(0), query.Number(1)});
  return subkeys;
}

RegistryVersion RegistryStore::Version() {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  RegistryVersion version;
  version.changes = sqlite3_total_changes64(db_);
  StatementCache& cache = CacheFor(db_);
  if (cache.walMode < 0) {
    // Asked once per connection; reading it also opens the log's index.
    Query mode(db_, "PRAGMA journal_mode");
    if (mode.Step() != SQLITE_ROW) return version;
    cache.walMode = sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(
                                        mode.statement(), 0)),
                                    "wal") == 0;
  }
  if (cache.walMode == 1 && ReadWalIndexHeader(cache, &version.walIndexHeader)) {
    version.known = true;
    return version;
  }
  Query query(db_, "PRAGMA data_version");
  if (query.Step() != SQLITE_ROW) return version;
  version.dataVersion = query.Number(0);
  version.known = true;
  return version;
}

bool RegistryStore::ReadValue(RegistryKeyId key, std::u16string_view name, std::uint32_t* type,
                              void* buffer, std::size_t capacity, std::size_t* size) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  static std::string* folded = new std::string;  // guarded by the mutex; lives to the end
  FoldInto(name, folded);
  Query query(db_, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
  if (query.Bind(1, key).BindStaticText(2, *folded).Step() != SQLITE_ROW) return false;
  *type = static_cast<std::uint32_t>(query.Number(0));
  const void* data = sqlite3_column_blob(query.statement(), 1);
  *size = static_cast<std::size_t>(sqlite3_column_bytes(query.statement(), 1));
  if (buffer && data && *size <= capacity) std::memcpy(buffer, data, *size);
  return true;
}

std::optional<RegistryValue> RegistryStore::GetValue(RegistryKeyId key,
                                                     std::u16string_view name) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  Query query(db_, "SELECT name, type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
  if (query.Bind(1, key).BindText(2, Folded(name)).Step() != SQLITE_ROW) return std::nullopt;
  RegistryValue value;
  value.name = query.Name(0);
  value.type = static_cast<std::uint32_t>(query.Number(1));
  value.data = query.Bytes(2);
  return value;
}

std::vector<RegistryValue> RegistryStore::Values(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  std::vector<RegistryValue> values;
  // In the order they were first written, as Windows enumerates them.
  Query query(db_, "SELECT name, type, data FROM registry_values WHERE key = ?1 ORDER BY id");
  query.Bind(1, key);
  while (query.Step() == SQLITE_ROW) {
    RegistryValue value;
    value.name = query.Name(0);
    value.type = static_cast<std::uint32_t>(query.Number(1));
    value.data = query.Bytes(2);
    values.push_back(std::move(value));
  }
  return values;
}

const SubkeyValueTable::Entry* SubkeyValueTable::Find(RegistryKeyId key) const {
  auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                [](const Entry& entry, RegistryKeyId id) { return entry.key < id; });
  return found != entries.end() && found->key == key ? &*found : nullptr;
}

std::optional<SubkeyValueTable> RegistryStore::SubkeyValues(RegistryKeyId parent,
                                                            std::u16string_view name) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  std::string folded;
  FoldInto(name, &folded);
  Query query(db_,
              "SELECT v.key, v.type, v.data FROM registry_keys k JOIN registry_values v "
              "ON v.key = k.id AND v.folded = ?2 WHERE k.parent = ?1");
  query.Bind(1, parent).BindStaticText(2, folded);
  SubkeyValueTable table;
  int rc;
  while ((rc = query.Step()) == SQLITE_ROW) {
    SubkeyValueTable::Entry entry;
    entry.key = query.Number(0);
    entry.type = static_cast<std::uint32_t>(query.Number(1));
    const void* data = sqlite3_column_blob(query.statement(), 2);
    entry.size = static_cast<std::uint32_t>(sqlite3_column_bytes(query.statement(), 2));
    entry.offset = table.bytes.size();
    if (data) table.bytes.append(static_cast<const char*>(data), entry.size);
    table.entries.push_back(entry);
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  std::sort(table.entries.begin(), table.entries.end(),
            [](const auto& a, const auto& b) { return a.key < b.key; });
  return table;
}

bool RegistryStore::SetValue(RegistryKeyId key, std::u16string_view name, std::uint32_t type,
                             std::string_view data) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  return SetValueLocked(db_, key, name, type, data);
}

bool RegistryStore::DeleteValue(RegistryKeyId key, std::u16string_view name) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  Query remove(db_, "DELETE FROM registry_values WHERE key = ?1 AND folded = ?2");
  return remove.Bind(1, key).BindText(2, Folded(name)).Run() && sqlite3_changes(db_) > 0;
}

bool RegistryStore::DeleteTree(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(MachineDatabaseMutex());
  Transaction transaction(db_);
  if (!transaction.ok()) return false;
  {
    // Subkeys and values go with the key through ON DELETE CASCADE.
    Query remove(db_, "DELETE FROM registry_keys WHERE id = ?1 AND parent IS NOT NULL");
    if (!remove.Bind(1, key).Run() || sqlite3_changes(db_) == 0) return false;
  }
  return transaction.Commit();
}

}  // namespace standin
