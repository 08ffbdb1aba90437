/*
 * Keeps a registry tree in two SQLite tables, one row per key and one per value, and finds rows by
 * case-folded name. A path is split into names, WalkExisting follows them down from a parent id
 * one query at a time, and CreateKeyLocked adds what is missing inside a transaction. The public
 * methods that reach the database hold DatabaseMutex() for the whole of their work. It is a plain
 * std::mutex, so they share unlocked helpers instead of calling each other. CreateRegistrySchema
 * has to run first: it makes the tables and the root rows whose ids RootKey computes without a
 * query.
 */
#include "standin/registry_store/registry_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "standin/base/unicode.h"
#include "standin/database/database.h"
#include "standin/registry_store/registry_path.h"

namespace standin {
namespace {

// The root keys have fixed ids, in the order of RegistryRoot.
constexpr RegistryKeyId kFirstRootId = 1;

// The `name` column keeps the spelling as given, while `folded` is the one compared, so two
// spellings that differ only in case meet in one row.
std::string Stored(std::u16string_view name) { return Utf16ToUtf8(name); }
std::string Folded(std::u16string_view name) { return Utf16ToUtf8(FoldCase(name)); }

// Folded(name) into `out`, whose storage is reused from call to call; ASCII
// names, by far the most common, skip the conversions.
void FoldInto(std::u16string_view name, std::string* out) {
  out->clear();
  for (char16_t unit : name) {
    // One unit outside ASCII drops what was gathered so far and folds the whole name again. The
    // result has to equal Folded(name) byte for byte, because rows are written with Folded and
    // looked up with this.
    if (unit >= 0x80) {
      *out = Folded(name);
      return;
    }
    // Relies on FoldCase keeping an ASCII unit below 0x80, where UTF-8 is that same single byte.
    out->push_back(static_cast<char>(FoldCase(unit)));
  }
}

// The caller holds DatabaseMutex(). Only a row counts as existing, so a failed query reads as
// false too.
bool KeyExistsLocked(sqlite3* db, RegistryKeyId key) {
  Query query(db, "SELECT 1 FROM registry_keys WHERE id = ?1");
  return query.Bind(1, key).Step() == SQLITE_ROW;
}

// The child of `parent` with this name; nullopt when missing, or on error
// (then *failed is set).
std::optional<RegistryKeyId> ChildKey(sqlite3* db, RegistryKeyId parent, std::u16string_view name,
                                      bool* failed) {
  // Declared before `query`, so the bound text outlives it.
  std::string folded;
  FoldInto(name, &folded);
  Query query(db, "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2");
  const int rc = query.Bind(1, parent).BindStaticText(2, folded).Step();
  if (rc == SQLITE_ROW) return query.Number(0);
  // SQLITE_DONE is a plain miss; other results are errors. The flag is never cleared here, so
  // callers start it at false.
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
    // An error ends the walk just as a missing key does, so callers must check `failed` before
    // trusting the count. For A\B\C where only A and B exist, the result is 2 and `reached` is B's
    // id.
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
  // With no names the walk makes no query and would hand back `parent` even if its row were gone.
  if (!KeyExistsLocked(db, parent)) return std::nullopt;
  bool failed = false;
  RegistryKeyId reached = parent;
  const std::size_t found = WalkExisting(db, parent, names, &reached, &failed);
  if (failed) return std::nullopt;
  // Starts at the first missing name, each new row becoming the parent of the next. For A\B\C with
  // only A present, `found` is 1, B goes below A and C below B.
  for (std::size_t i = found; i < names.size(); ++i) {
    Query insert(db, "INSERT INTO registry_keys(parent, name, folded) VALUES(?1, ?2, ?3)");
    if (!insert.Bind(1, reached)
             .BindText(2, Stored(names[i]))
             .BindText(3, Folded(names[i]))
             .Run()) {
      // Names inserted before this one are still in the open transaction; the callers then return
      // without committing it.
      return std::nullopt;
    }
    // The id column is the table's rowid. The value belongs to the connection, so it must be read
    // before another insert on it.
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
  // The conflict is on the folded name: writing "PATH" after "Path" updates the one row, which
  // still reads "Path". Its id stays too, and Values() sorts by that.
  return upsert.Bind(1, key)
      .BindText(2, Stored(name))
      .BindText(3, Folded(name))
      .Bind(4, type)
      .BindBlob(5, data)
      .Run();
}

}  // namespace

// Gives the text as little-endian UTF-16 with a two-byte terminator: u"A" becomes 41 00 00 00, and
// an empty text 00 00.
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
  // Written as i + 1 < size so that empty data does not wrap below zero and an odd last byte is
  // left out: of 5 bytes, the pairs at 0 and 2 are read. Data with no terminator is read to its
  // end.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    // Without the unsigned casts, a byte such as 0xE9 could be sign-extended and fill the upper
    // half of the unit.
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                            (static_cast<unsigned char>(data[i + 1]) << 8));
    // Data holding several terminated strings yields the first one only.
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

// Can run again on a database that already has the tables: existing tables, index and roots are
// left as they are. The cascades and key checks declared here act only on a connection with
// foreign keys switched on, which is not SQLite's usual default.
void CreateRegistrySchema(sqlite3* db) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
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
  // A NULL parent marks a root. SQLite treats NULLs as distinct in UNIQUE(parent, folded), so it
  // is the fixed id that makes a repeated insert a duplicate to ignore. The name can stand in for
  // `folded` because lookups by parent never match NULL.
  if (sqlite3_prepare_v2(db,
                         "INSERT OR IGNORE INTO registry_keys(id, parent, name, folded) "
                         "VALUES(?1, NULL, ?2, ?2)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    return;
  }
  // The bound matches the four values of RegistryRoot and must grow with them, as must the names
  // in RegistryRootName.
  for (RegistryKeyId i = 0; i < 4; ++i) {
    sqlite3_bind_int64(insert, 1, kFirstRootId + i);
    // The names are string literals, so SQLite need not copy them.
    sqlite3_bind_text(insert, 2, RegistryRootName(static_cast<RegistryRoot>(i)), -1, SQLITE_STATIC);
    sqlite3_step(insert);
    // A stepped statement refuses new bindings until it is reset.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

RegistryKeyId RegistryStore::RootKey(RegistryRoot root) {
  // kLocalMachine is 1 and kUsers is 4. These ids are stored in databases, so reordering the enum
  // would make them name other roots.
  return kFirstRootId + static_cast<RegistryKeyId>(root);
}

std::optional<RegistryKeyId> RegistryStore::OpenKey(RegistryKeyId parent, std::u16string_view path,
                                                    bool create) {
  // These are views into `path`, which must stay unchanged while they are used.
  std::vector<std::u16string_view> names;
  if (!SplitKeyPath(path, &names)) return std::nullopt;
  std::lock_guard<std::mutex> use(DatabaseMutex());

  // Most opens find every key already there: no write lock for those.
  bool failed = false;
  RegistryKeyId reached = parent;
  std::size_t found = WalkExisting(db_, parent, names, &reached, &failed);
  if (failed) return std::nullopt;
  if (found == names.size()) {
    // An empty path finds 0 of 0 names without a query, so the parent itself has to be checked.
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

// Key and values go in as one transaction, so a failure part way leaves neither. Values the key
// already has under other names stay, and an empty path writes to `parent` itself.
std::optional<RegistryKeyId> RegistryStore::WriteKey(RegistryKeyId parent, std::u16string_view path,
                                                     const std::vector<RegistryValue>& values) {
  std::vector<std::u16string_view> names;
  if (!SplitKeyPath(path, &names)) return std::nullopt;
  std::lock_guard<std::mutex> use(DatabaseMutex());
  Transaction transaction(db_);
  if (!transaction.ok()) return std::nullopt;
  const std::optional<RegistryKeyId> key = CreateKeyLocked(db_, parent, names);
  if (!key) return std::nullopt;
  for (const RegistryValue& value : values) {
    // Where two names in `values` differ only in case, the later data wins under the earlier
    // spelling.
    if (!SetValueLocked(db_, *key, value.name, value.type, value.data)) return std::nullopt;
  }
  if (!transaction.Commit()) return std::nullopt;
  return key;
}

std::optional<RegistryKeyId> RegistryStore::WriteNewKey(RegistryKeyId parent,
                                                        std::u16string_view path,
                                                        const std::vector<RegistryValue>& values) {
  std::vector<std::u16string_view> names;
  // An empty path names `parent`, which cannot be new.
  if (!SplitKeyPath(path, &names) || names.empty()) return std::nullopt;
  std::lock_guard<std::mutex> use(DatabaseMutex());
  Transaction transaction(db_);
  if (!transaction.ok()) return std::nullopt;
  bool failed = false;
  RegistryKeyId reached = parent;
  // Only the last key has to be absent: A\B succeeds when A exists and B does not. Checking inside
  // the transaction leaves no gap for another process to create the key first. The walk is the
  // left operand, so `failed` is set before it is tested.
  if (WalkExisting(db_, parent, names, &reached, &failed) == names.size() || failed) {
    return std::nullopt;
  }
  const std::optional<RegistryKeyId> key = CreateKeyLocked(db_, parent, names);
  if (!key) return std::nullopt;
  for (const RegistryValue& value : values) {
    if (!SetValueLocked(db_, *key, value.name, value.type, value.data)) return std::nullopt;
  }
  if (!transaction.Commit()) return std::nullopt;
  return key;
}

std::optional<std::u16string> RegistryStore::KeyName(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  Query query(db_, "SELECT name FROM registry_keys WHERE id = ?1");
  if (query.Bind(1, key).Step() != SQLITE_ROW) return std::nullopt;
  return query.Name(0);
}

bool RegistryStore::KeyExists(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  return KeyExistsLocked(db_, key);
}

std::vector<std::u16string> RegistryStore::SubkeyNames(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  std::vector<std::u16string> names;
  // Direct children only, in an order that ignores case. A missing key gives an empty list, like
  // one with no subkeys.
  Query query(db_, "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded");
  query.Bind(1, key);
  while (query.Step() == SQLITE_ROW) names.push_back(query.Name(0));
  return names;
}

std::vector<RegistrySubkey> RegistryStore::Subkeys(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  std::vector<RegistrySubkey> subkeys;
  Query query(db_, "SELECT name, id FROM registry_keys WHERE parent = ?1 ORDER BY folded");
  query.Bind(1, key);
  while (query.Step() == SQLITE_ROW) subkeys.push_back({query.Name(0), query.Number(1)});
  return subkeys;
}

DatabaseVersion RegistryStore::Version() {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  return CurrentVersion(db_);
}

// Returns true whenever the value is found, even if it does not fit. With 10 bytes stored and a
// capacity of 4, *size is 10 and the buffer is untouched, so callers must compare the two. When it
// returns false, *type and *size are not written.
bool RegistryStore::ReadValue(RegistryKeyId key, std::u16string_view name, std::uint32_t* type,
                              void* buffer, std::size_t capacity, std::size_t* size) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  static std::string* folded = new std::string;  // guarded by the mutex; lives to the end
  FoldInto(name, folded);
  Query query(db_, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
  if (query.Bind(1, key).BindStaticText(2, *folded).Step() != SQLITE_ROW) return false;
  *type = static_cast<std::uint32_t>(query.Number(0));
  // The pointer belongs to the statement, so the bytes are copied while `query` is alive. SQLite
  // gives null for an empty blob, which is why `data` is tested before the copy.
  const void* data = sqlite3_column_blob(query.statement(), 1);
  *size = static_cast<std::size_t>(sqlite3_column_bytes(query.statement(), 1));
  if (buffer && data && *size <= capacity) std::memcpy(buffer, data, *size);
  return true;
}

std::optional<RegistryValue> RegistryStore::GetValue(RegistryKeyId key, std::u16string_view name) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  Query query(db_, "SELECT name, type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
  if (query.Bind(1, key).BindText(2, Folded(name)).Step() != SQLITE_ROW) return std::nullopt;
  RegistryValue value;
  // The spelling first stored, which may differ in case from the one asked for.
  value.name = query.Name(0);
  value.type = static_cast<std::uint32_t>(query.Number(1));
  value.data = query.Bytes(2);
  return value;
}

std::vector<RegistryValue> RegistryStore::Values(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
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

// A binary search, so `entries` must be sorted by key, as SubkeyValues leaves them. With keys 5
// and 9, a search for 7 lands on 9, and the equality test turns that into null. The pointer lasts
// until `entries` changes.
const SubkeyValueTable::Entry* SubkeyValueTable::Find(RegistryKeyId key) const {
  auto found =
      std::lower_bound(entries.begin(), entries.end(), key,
                       [](const Entry& entry, RegistryKeyId id) { return entry.key < id; });
  return found != entries.end() && found->key == key ? &*found : nullptr;
}

// Reads the same-named value of every direct subkey in one query. Subkeys without it get no entry,
// and UNIQUE(key, folded) allows at most one entry per key.
std::optional<SubkeyValueTable> RegistryStore::SubkeyValues(RegistryKeyId parent,
                                                            std::u16string_view name) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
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
    // Taken before the append: blobs of 4 and 6 bytes get offsets 0 and 4. An offset stays right
    // when `bytes` reallocates as it grows, where a pointer would not.
    entry.offset = table.bytes.size();
    if (data) table.bytes.append(static_cast<const char*>(data), entry.size);
    table.entries.push_back(entry);
  }
  // An error part way returns nothing, so a short table is not taken for a full one.
  if (rc != SQLITE_DONE) return std::nullopt;
  // The query sets no order and Find needs one. Each entry carries its own offset, so `bytes` can
  // stay as it is.
  std::sort(table.entries.begin(), table.entries.end(),
            [](const auto& a, const auto& b) { return a.key < b.key; });
  return table;
}

bool RegistryStore::SetValue(RegistryKeyId key, std::u16string_view name, std::uint32_t type,
                             std::string_view data) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  return SetValueLocked(db_, key, name, type, data);
}

bool RegistryStore::DeleteValue(RegistryKeyId key, std::u16string_view name) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  Query remove(db_, "DELETE FROM registry_values WHERE key = ?1 AND folded = ?2");
  // A delete that matches no row still succeeds, so the change count tells whether the value was
  // there. It is read only after a successful Run, as it describes the last completed statement.
  return remove.Bind(1, key).BindText(2, Folded(name)).Run() && sqlite3_changes(db_) > 0;
}

bool RegistryStore::DeleteTree(RegistryKeyId key) {
  std::lock_guard<std::mutex> use(DatabaseMutex());
  Transaction transaction(db_);
  if (!transaction.ok()) return false;
  {
    // Subkeys and values go with the key through ON DELETE CASCADE.
    Query remove(db_, "DELETE FROM registry_keys WHERE id = ?1 AND parent IS NOT NULL");
    // A root or a missing key matches no row and gives false. SQLite leaves cascaded deletions out
    // of this count, so it is 1 however large the tree.
    if (!remove.Bind(1, key).Run() || sqlite3_changes(db_) == 0) return false;
  }
  return transaction.Commit();
}

}  // namespace standin
