/*
 * Maps HKEY values to the KeyHandle objects behind them. An open handle's HKEY is its object's
 * address, but it serves only as a key into one mutex-guarded table, so a made-up value is looked
 * up and not dereferenced. ResolveKey hands out shared ownership, so a call in progress keeps its
 * object while another thread removes the handle. The predefined roots live outside the table and
 * are neither removed nor counted.
 */
#include "standin/registry/registry_handles.h"

#include <array>
#include <mutex>
#include <unordered_map>

#include "standin/base/unicode.h"
#include "standin/registry/registry_handle_count.h"

namespace standin {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<HKEY, HandlePointer> open;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // lives to the very end
  return *table;
}

}  // namespace

std::string HandlePath(const KeyHandle& handle) {
  if (handle.rootName) return handle.rootName;
  // A key opened from a root adds a backslash and its own path to the root's name; an empty
  // relativePath adds nothing, so that handle shows its parent's path.
  std::string path = handle.parent ? HandlePath(*handle.parent) : std::string();
  if (!handle.relativePath.empty()) path += "\\" + Utf16ToUtf8(handle.relativePath);
  return path;
}

std::optional<RegistryRoot> PredefinedRoot(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return RegistryRoot::kLocalMachine;
  if (key == HKEY_CURRENT_USER) return RegistryRoot::kCurrentUser;
  if (key == HKEY_CLASSES_ROOT) return RegistryRoot::kClassesRoot;
  if (key == HKEY_USERS) return RegistryRoot::kUsers;
  return std::nullopt;
}

HandlePointer ResolveKey(HKEY key) {
  if (std::optional<RegistryRoot> root = PredefinedRoot(key)) {
    static std::array<HandlePointer, 4>* roots = [] {
      auto* made = new std::array<HandlePointer, 4>;  // lives to the very end
      // The index is the RegistryRoot value, so the four roots must be numbered 0 to 3.
      for (int i = 0; i < 4; ++i) {
        const auto which = static_cast<RegistryRoot>(i);
        auto handle = std::make_shared<KeyHandle>();
        handle->root = which;
        handle->id = RegistryStore(nullptr).RootKey(which);
        handle->access = KEY_ALL_ACCESS;
        handle->rootName = RegistryRootName(which);
        (*made)[static_cast<std::size_t>(i)] = std::move(handle);
      }
      return made;
    }();
    return (*roots)[static_cast<std::size_t>(*root)];
  }
  if (!key) return nullptr;
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.open.find(key);
  return found == table.open.end() ? nullptr : found->second;
}

HKEY AddHandle(HandlePointer handle) {
  // Taken before the move below empties the pointer.
  HKEY key = reinterpret_cast<HKEY>(handle.get());
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.open.emplace(key, std::move(handle));
  return key;
}

bool RemoveHandle(HKEY key) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.open.erase(key) > 0;
}

long LiveRegistryHandleCount() {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  return static_cast<long>(table.open.size());
}

}  // namespace standin
