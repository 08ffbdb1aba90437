// What a registry key handle remembers across calls, so that a scan over
// many subkeys costs one query and not one per subkey: the subkey list as
// enumeration last read it, found by index or by name, and one value name
// read from every subkey of the list at once.  Each answers only while the
// database is as it was when it was read; a change by this connection or
// another process (database_change_probe.h) makes it stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "standin/registry_store/registry_store.h"

struct sqlite3;

namespace standin {

// What a list or a value image was read from.
using Snapshot = DatabaseVersion;

enum class ImageAnswer { kCannotTell, kFound, kMissing };

// The cache of one key, kept by every handle to it.  Safe to use from
// several threads at once.
class SubkeyCache {
 public:
  // The name of `key`'s subkey at `index`.  The list is read at index 0 and
  // whenever the database changed since it was read, so a scan reads it
  // once.  ERROR_KEY_DELETED, ERROR_NO_MORE_ITEMS past the end.
  LONG NameAt(sqlite3* db, RegistryKeyId key, DWORD index, std::u16string* name);

  // The id of the subkey `name` taken from the list, when that list is of
  // the database as it is now (*listSnapshot then tells which list); nothing
  // when the list cannot tell, and the store decides.  A scan opens the name
  // it was just given; other names are looked up by folded name.
  std::optional<RegistryKeyId> Find(sqlite3* db, std::u16string_view name, Snapshot* listSnapshot);

  // Reads the value `name` of `subkey`, opened from this list (of `key`)
  // while the list was `openedFrom`, from the image of that value across all
  // subkeys, making the image when a second subkey of the list is asked for
  // the same name.  The value's type and size; its bytes go to `buffer`
  // when they fit in `capacity`.
  ImageAnswer ReadSubkeyValue(sqlite3* db, RegistryKeyId key, RegistryKeyId subkey,
                              const Snapshot& openedFrom, std::u16string_view name,
                              std::uint32_t* type, BYTE* buffer, std::size_t capacity,
                              std::size_t* size);

 private:
  // One value name read from every subkey at once.
  struct ValueImage {
    std::u16string name;  // as first asked
    Snapshot snapshot;    // of the subkey list it was read with
    SubkeyValueTable values;
  };

  std::mutex mutex_;  // guards the members below
  bool listed_ = false;
  Snapshot snapshot_;
  std::vector<RegistrySubkey> subkeys_;  // in enumeration order
  std::size_t lastListed_ = 0;           // the index enumeration gave last
  // Positions in `subkeys_` by folded name, made when a name is first looked up.
  std::vector<std::uint32_t> byFolded_;
  // The value name last asked of a subkey opened from the list, and that
  // subkey; the second subkey asked for the same name makes the image.
  std::u16string lastAskedName_;
  RegistryKeyId lastAskedBy_ = 0;
  std::optional<ValueImage> image_;
};

}  // namespace standin
