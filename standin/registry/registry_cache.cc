/*
 * Serves loops that enumerate a key's subkeys, open them and read the same value from each. NameAt
 * builds the sorted list; Find and ReadSubkeyValue use it only while its snapshot matches the
 * store's version, and otherwise give an answer that sends the caller to the store. One mutex
 * guards the list, its name index and the value image.
 */
#include "standin/registry/registry_cache.h"

#include <algorithm>
#include <cstring>

#include "standin/registry/registry_order.h"

namespace standin {
namespace {

Snapshot TakeSnapshot(sqlite3* db) { return RegistryStore(db).Version(); }

}  // namespace

LONG SubkeyCache::NameAt(sqlite3* db, RegistryKeyId key, DWORD index, std::u16string* name) {
  RegistryStore store(db);
  std::lock_guard<std::mutex> lock(mutex_);
  const Snapshot now = TakeSnapshot(db);
  // Index 0 starts a new enumeration and rereads the list even if it is current; later indexes
  // reuse it until the store changes.
  if (index == 0 || !listed_ || !snapshot_.Current(now)) {
    // Cleared before the key check, so a deleted key leaves no usable list. The name index must go
    // too: Find rebuilds it only when the sizes differ, and a new list may have the same length.
    listed_ = false;
    byFolded_.clear();
    if (!store.KeyExists(key)) return ERROR_KEY_DELETED;
    subkeys_ = store.Subkeys(key);
    SortForEnumeration(&subkeys_);
    snapshot_ = now;
    listed_ = true;
  }
  if (index >= subkeys_.size()) return ERROR_NO_MORE_ITEMS;
  // Find tries this entry first, which suits a caller opening the name it was just given.
  lastListed_ = index;
  *name = subkeys_[index].name;
  return ERROR_SUCCESS;
}

std::optional<RegistryKeyId> SubkeyCache::Find(sqlite3* db, std::u16string_view name,
                                               Snapshot* listSnapshot) {
  // The list holds direct subkeys only, so the key itself and deeper paths are left to the store.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!listed_ || !snapshot_.Current(TakeSnapshot(db))) return std::nullopt;
  const std::vector<RegistrySubkey>& subkeys = subkeys_;
  if (lastListed_ < subkeys.size() && SameKeyName(subkeys[lastListed_].name, name)) {
    *listSnapshot = snapshot_;
    return subkeys[lastListed_].id;
  }
  if (byFolded_.size() != subkeys.size()) {
    byFolded_.resize(subkeys.size());
    for (std::size_t i = 0; i < subkeys.size(); ++i) {
      byFolded_[i] = static_cast<std::uint32_t>(i);
    }
    std::sort(byFolded_.begin(), byFolded_.end(), [&](std::uint32_t a, std::uint32_t b) {
      return FoldedBefore(subkeys[a].name, subkeys[b].name);
    });
  }
  auto found = std::lower_bound(byFolded_.begin(), byFolded_.end(), name,
                                [&](std::uint32_t at, std::u16string_view wanted) {
                                  return FoldedBefore(subkeys[at].name, wanted);
                                });
  if (found != byFolded_.end() && SameKeyName(subkeys[*found].name, name)) {
    *listSnapshot = snapshot_;
    return subkeys[*found].id;
  }
  // Not listed: the store decides (and tells a missing key from a failure).
  return std::nullopt;
}

ImageAnswer SubkeyCache::ReadSubkeyValue(sqlite3* db, RegistryKeyId key, RegistryKeyId subkey,
                                         const Snapshot& openedFrom, std::u16string_view name,
                                         std::uint32_t* type, BYTE* buffer, std::size_t capacity,
                                         std::size_t* size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Snapshot now = TakeSnapshot(db);
  // The subkey's own snapshot must be current as well, or a key deleted since it was opened would
  // be reported as a missing value.
  if (!listed_ || !snapshot_.Current(now) || !openedFrom.Current(now)) {
    return ImageAnswer::kCannotTell;
  }
  if (!image_ || !image_->snapshot.Current(now) || !SameKeyName(image_->name, name)) {
    image_.reset();
    // The image is loaded once a second subkey asks for the same name in a row: A's request goes
    // to the store, B's loads the image, and C's is answered from it.
    if (!SameKeyName(lastAskedName_, name) || lastAskedBy_ == subkey) {
      lastAskedName_ = name;
      lastAskedBy_ = subkey;
      return ImageAnswer::kCannotTell;
    }
    auto values = RegistryStore(db).SubkeyValues(key, name);
    if (!values) return ImageAnswer::kCannotTell;
    image_ = ValueImage{std::u16string(name), now, std::move(*values)};
  }
  const SubkeyValueTable& values = image_->values;
  const SubkeyValueTable::Entry* value = values.Find(subkey);
  if (!value) return ImageAnswer::kMissing;
  *type = value->type;
  *size = value->size;
  // A null or short buffer still gives kFound with the full size, from which the caller can report
  // ERROR_MORE_DATA.
  if (buffer && *size <= capacity) std::memcpy(buffer, values.bytes.data() + value->offset, *size);
  return ImageAnswer::kFound;
}

}  // namespace standin
