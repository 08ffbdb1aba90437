// The registry's store: keys and values of the simulated machine in its
// SQLite database.  Names are compared without regard to case and kept as
// written.  Every change runs in a transaction, so several processes at once
// lose no write and a killed process leaves every committed write intact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/database/database_change_probe.h"
#include "standin/registry_store/registry_path.h"

struct sqlite3;

namespace standin {

using RegistryKeyId = std::int64_t;

struct RegistrySubkey {
  std::u16string name;
  RegistryKeyId id = 0;
};

struct RegistryValue {
  std::u16string name;
  std::uint32_t type = 0;
  std::string data;  // raw bytes
};

// One value of each of many keys: the keys in ascending order, their bytes
// side by side.
struct SubkeyValueTable {
  struct Entry {
    RegistryKeyId key = 0;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::size_t offset = 0;  // in `bytes`
  };
  std::vector<Entry> entries;
  std::string bytes;

  // The entry of `key`, or null.
  const Entry* Find(RegistryKeyId key) const;
};

// REG_SZ data: UTF-16 little-endian units with a terminator, and back (up
// to the first terminator, or the end of the bytes).
std::string RegistryStringData(std::u16string_view text);
std::u16string RegistryStringText(std::string_view data);

// Creates the schema and the root keys when missing.
void CreateRegistrySchema(sqlite3* db);

// Each operation holds DatabaseMutex() while it runs.  Failures of
// the database (a full disk) show as a missing result or false, never as a
// partial change.  Another process's lock is waited for; held past the
// bound, it throws MachineUnusable, as does a damaged database.
class RegistryStore {
 public:
  explicit RegistryStore(sqlite3* db) : db_(db) {}

  RegistryKeyId RootKey(RegistryRoot root);

  // Opens the key at `path` below `parent` ("A\B\C", in the store's form of
  // registry_path.h), creating missing keys when `create` is set.  Returns
  // nothing when a key is missing and not created, or the path is malformed.
  std::optional<RegistryKeyId> OpenKey(RegistryKeyId parent, std::u16string_view path, bool create);
  // Creates or opens the key at `path` below `parent` and sets `values` in
  // it, all in one transaction: a process killed meanwhile leaves the key as
  // it was.
  std::optional<RegistryKeyId> WriteKey(RegistryKeyId parent, std::u16string_view path,
                                        const std::vector<RegistryValue>& values);
  // The same for a key that must be new: nothing, and nothing changed, when
  // the key is there already (or the database refused), so that two
  // processes never both take one name.
  std::optional<RegistryKeyId> WriteNewKey(RegistryKeyId parent, std::u16string_view path,
                                           const std::vector<RegistryValue>& values);
  std::optional<std::u16string> KeyName(RegistryKeyId key);
  bool KeyExists(RegistryKeyId key);

  // Subkey names in stable sorted order (by folded name).
  std::vector<std::u16string> SubkeyNames(RegistryKeyId key);
  // The same list with each subkey's id.
  std::vector<RegistrySubkey> Subkeys(RegistryKeyId key);

  // The state of the database now, without a read transaction where the
  // database keeps a write-ahead log.
  DatabaseVersion Version();

  std::optional<RegistryValue> GetValue(RegistryKeyId key, std::u16string_view name);
  // The value's type and size; its bytes are copied to `buffer` only when
  // `buffer` is set and they fit in `capacity`.  False when the value is
  // missing or the database cannot be read.
  bool ReadValue(RegistryKeyId key, std::u16string_view name, std::uint32_t* type, void* buffer,
                 std::size_t capacity, std::size_t* size);
  std::vector<RegistryValue> Values(RegistryKeyId key);
  // The value `name` of every subkey of `parent` that has one.  Nothing
  // when the database cannot be read.
  std::optional<SubkeyValueTable> SubkeyValues(RegistryKeyId parent, std::u16string_view name);
  bool SetValue(RegistryKeyId key, std::u16string_view name, std::uint32_t type,
                std::string_view data);
  bool DeleteValue(RegistryKeyId key, std::u16string_view name);

  // Deletes the key with all its subkeys and values.  Root keys stay: for one
  // of them nothing changes and the result is false.
  bool DeleteTree(RegistryKeyId key);

 private:
  sqlite3* db_;
};

}  // namespace standin
