// Registry key handles: what an HKEY stands for (the key, the access it was
// opened with, where it was opened from, the cache of its subkeys), the table
// of open handles, and the predefined roots, handles of their own that are
// never closed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "standin/registry/registry_cache.h"
#include "standin/registry_store/registry_path.h"
#include "standin/registry_store/registry_store.h"

namespace standin {

struct KeyHandle;
using HandlePointer = std::shared_ptr<KeyHandle>;

struct KeyHandle {
  RegistryRoot root;
  RegistryKeyId id;
  DWORD access;
  // For the trace, "HKEY_CURRENT_USER\Software\...": the parent's path and
  // the path from there, joined only when the trace asks.
  HandlePointer parent;
  std::u16string relativePath;
  const char* rootName = nullptr;  // for a predefined root
  // Opened by a name of the parent's subkey list while that list was
  // current: the list's snapshot then.
  std::optional<Snapshot> openedFromList;
  SubkeyCache subkeys;
};

// The key's path from its root, for the trace.
std::string HandlePath(const KeyHandle& handle);

// The root that `key` predefines, if it is one.
std::optional<RegistryRoot> PredefinedRoot(HKEY key);

// The handle behind `key`: an open handle, or the predefined root's own;
// null for anything else.
HandlePointer ResolveKey(HKEY key);

// Enters an open handle in the table and returns its HKEY.
HKEY AddHandle(HandlePointer handle);

// Takes an open handle out of the table; false when it was not there.
bool RemoveHandle(HKEY key);

}  // namespace standin
