// The registry API over the machine's registry store: each call checks its
// arguments and the handle's access, then asks the handle's cache
// (registry_cache.h) or the store.  Handles are registry_handles.h's, paths
// are read by registry_path.h, and every call runs through RegistryCall
// (registry_trace.h).
//
// Faults, by site (fault_site.h), the same at every one of RegCreateKeyExW,
// RegOpenKeyExW, RegEnumKeyW, RegEnumKeyExW, RegQueryValueExW,
// RegSetValueExW, RegDeleteValueW, RegCloseKey and SHDeleteKeyW: kFail
// returns the code inside an armed 0x8007xxxx result, else
// ERROR_GEN_FAILURE; kOutOfMemory returns ERROR_NOT_ENOUGH_MEMORY.  The call
// changes nothing, hands out no handle and closes none.  kNoInterface is
// spent without effect.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/registry/registry_access.h"
#include "standin/registry/registry_cache.h"
#include "standin/registry/registry_handles.h"
#include "standin/registry/registry_trace.h"
#include "standin/registry/registry_wow64.h"
#include "standin/registry_store/registry_path.h"
#include "standin/registry_store/registry_store.h"

namespace standin {
namespace {

// The subkey name at `index`, from the handle's subkey list.
LONG SubkeyAt(KeyHandle& handle, DWORD index, std::u16string* name) {
  if (!(handle.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return handle.subkeys.NameAt(MachineDatabase(), handle.id, index, name);
}

// The value `name` of `handle` from its parent's image of that value across
// all its subkeys, when the handle was opened from the parent's list.
ImageAnswer ReadFromParentImage(sqlite3* db, const KeyHandle& handle, std::u16string_view name,
                                std::uint32_t* type, BYTE* buffer, std::size_t capacity,
                                std::size_t* size) {
  if (!handle.openedFromList || !handle.parent) return ImageAnswer::kCannotTell;
  return handle.parent->subkeys.ReadSubkeyValue(
      db, handle.parent->id, handle.id, *handle.openedFromList, name, type, buffer, capacity, size);
}

// Opens, or with `create` creates, the key at `subKey` below `parentKey`.
LONG OpenKeyHandle(HKEY parentKey, LPCWSTR subKey, REGSAM samDesired, bool create, HKEY* result,
                   DWORD* disposition) {
  HandlePointer parent = ResolveKey(parentKey);
  if (!parent) return ERROR_INVALID_HANDLE;
  std::u16string path;
  if (LONG rc = NormaliseKeyPath(WideView(subKey), &path); rc != ERROR_SUCCESS) return rc;
  RedirectForWow64(*parent, samDesired, &path);
  const DWORD access = MapAccess(samDesired, parent->root);

  sqlite3* db = MachineDatabase();
  RegistryStore store(db);
  Snapshot listSnapshot;
  std::optional<RegistryKeyId> key = parent->subkeys.Find(db, path, &listSnapshot);
  std::optional<Snapshot> fromList;
  if (key) fromList = listSnapshot;
  if (!key) key = store.OpenKey(parent->id, path, false);
  DWORD outcome = REG_OPENED_EXISTING_KEY;
  if (!key) {
    if (!store.KeyExists(parent->id)) return ERROR_KEY_DELETED;
    if (!create) return ERROR_FILE_NOT_FOUND;
    if (!MayWrite(parent->root)) return ERROR_ACCESS_DENIED;
    key = store.OpenKey(parent->id, path, true);
    if (!key) return store.KeyExists(parent->id) ? ERROR_GEN_FAILURE : ERROR_KEY_DELETED;
    outcome = REG_CREATED_NEW_KEY;
  } else if (AsksToWrite(access) && !MayWrite(parent->root)) {
    return ERROR_ACCESS_DENIED;
  }

  auto handle = std::make_shared<KeyHandle>();
  handle->root = parent->root;
  handle->id = *key;
  handle->access = access;
  handle->openedFromList = fromList;
  handle->parent = std::move(parent);
  handle->relativePath = std::move(path);
  *result = AddHandle(std::move(handle));
  if (disposition) *disposition = outcome;
  return ERROR_SUCCESS;
}

// Windows ends string data that was stored without a terminator when the
// caller's buffer has room for one behind the data.
bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

LONG QueryValue(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                DWORD* lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  HandlePointer handle = ResolveKey(hKey);
  if (!handle) return ERROR_INVALID_HANDLE;
  if (!(handle->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  sqlite3* db = MachineDatabase();
  RegistryStore store(db);
  std::uint32_t type = 0;
  std::size_t size = 0;
  const std::u16string_view name = WideView(lpValueName);
  const std::size_t capacity = lpData ? *lpcbData : 0;
  switch (ReadFromParentImage(db, *handle, name, &type, lpData, capacity, &size)) {
    case ImageAnswer::kMissing:
      return ERROR_FILE_NOT_FOUND;  // the key is in the parent's current list
    case ImageAnswer::kFound:
      break;
    case ImageAnswer::kCannotTell:
      if (!store.ReadValue(handle->id, name, &type, lpData, capacity, &size)) {
        return store.KeyExists(handle->id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
      }
      break;
  }

  LONG result = ERROR_SUCCESS;
  if (lpData) {
    if (size > *lpcbData) {
      result = ERROR_MORE_DATA;  // the buffer is left as it was
    } else if (IsStringType(type) && size >= sizeof(WCHAR) && size + sizeof(WCHAR) <= *lpcbData &&
               (lpData[size - 2] || lpData[size - 1])) {
      lpData[size] = 0;
      lpData[size + 1] = 0;
    }
  }
  if (lpType) *lpType = type;
  if (lpcbData) *lpcbData = static_cast<DWORD>(size);
  return result;
}

LONG SetValue(HKEY hKey, LPCWSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  HandlePointer handle = ResolveKey(hKey);
  if (!handle) return ERROR_INVALID_HANDLE;
  if (!(handle->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!MayWrite(handle->root)) return ERROR_ACCESS_DENIED;
  RegistryStore store(MachineDatabase());
  // Stored exactly as passed: a string without a counted terminator stays
  // without one.
  const std::string_view data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  if (store.SetValue(handle->id, WideView(lpValueName), dwType, data)) return ERROR_SUCCESS;
  return store.KeyExists(handle->id) ? ERROR_GEN_FAILURE : ERROR_KEY_DELETED;
}

LONG DeleteValue(HKEY hKey, LPCWSTR lpValueName) {
  HandlePointer handle = ResolveKey(hKey);
  if (!handle) return ERROR_INVALID_HANDLE;
  if (!(handle->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!MayWrite(handle->root)) return ERROR_ACCESS_DENIED;
  RegistryStore store(MachineDatabase());
  if (store.DeleteValue(handle->id, WideView(lpValueName))) return ERROR_SUCCESS;
  return store.KeyExists(handle->id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

// SHDeleteKeyW: the key at `subKey` goes with everything below it.  With
// no path the key itself stays and loses its subkeys and values.
DWORD DeleteKeyTree(HKEY hKey, LPCWSTR subKey) {
  HandlePointer handle = ResolveKey(hKey);
  if (!handle) return ERROR_INVALID_HANDLE;
  std::u16string path;
  if (LONG rc = NormaliseKeyPath(WideView(subKey), &path); rc != ERROR_SUCCESS) return rc;
  RedirectForWow64(*handle, 0, &path);
  RegistryStore store(MachineDatabase());
  std::optional<RegistryKeyId> target = store.OpenKey(handle->id, path, false);
  if (!target) return store.KeyExists(handle->id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  if (!MayWrite(handle->root)) return ERROR_ACCESS_DENIED;
  if (!path.empty()) {
    if (store.DeleteTree(*target)) return ERROR_SUCCESS;
    return store.KeyExists(*target) ? ERROR_GEN_FAILURE : ERROR_FILE_NOT_FOUND;
  }
  for (const std::u16string& name : store.SubkeyNames(*target)) {
    if (std::optional<RegistryKeyId> subkey = store.OpenKey(*target, name, false)) {
      store.DeleteTree(*subkey);
    }
  }
  for (const RegistryValue& value : store.Values(*target)) store.DeleteValue(*target, value.name);
  return store.KeyExists(*target) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

}  // namespace
}  // namespace standin

using standin::KeyText;
using standin::RegistryCall;
using standin::TracePointer;
using standin::TraceText;

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     DWORD* lpdwDisposition) {
  // The class and the security attributes are not kept; volatile keys live
  // as long as others, since the machine never restarts.
  (void)lpClass;
  (void)dwOptions;
  (void)lpSecurityAttributes;
  return RegistryCall(
      "RegCreateKeyExW",
      [&]() -> LONG {
        if (Reserved || !phkResult) return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        return standin::OpenKeyHandle(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
      },
      [&] {
        return KeyText(hKey) + ", " + TraceText(lpSubKey) + ", " + standin::AccessText(samDesired) +
               ", " + (phkResult ? TracePointer(*phkResult) : std::string("NULL"));
      });
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult) {
  (void)ulOptions;
  return RegistryCall(
      "RegOpenKeyExW",
      [&]() -> LONG {
        if (!phkResult) return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        return standin::OpenKeyHandle(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
      },
      [&] {
        return KeyText(hKey) + ", " + TraceText(lpSubKey) + ", " + standin::AccessText(samDesired) +
               ", " + (phkResult ? TracePointer(*phkResult) : std::string("NULL"));
      });
}

LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  std::u16string name;
  return RegistryCall(
      "RegEnumKeyW",
      [&]() -> LONG {
        standin::HandlePointer handle = standin::ResolveKey(hKey);
        if (!handle) return ERROR_INVALID_HANDLE;
        if (!lpName) return ERROR_INVALID_PARAMETER;
        if (LONG rc = standin::SubkeyAt(*handle, dwIndex, &name); rc != ERROR_SUCCESS) return rc;
        // The buffer's size counts the terminator.
        if (name.size() >= cchName) return ERROR_MORE_DATA;
        std::copy(name.begin(), name.end(), lpName);
        lpName[name.size()] = 0;
        return ERROR_SUCCESS;
      },
      [&] {
        return KeyText(hKey) + ", " + std::to_string(dwIndex) + ", " + std::to_string(cchName) +
               " -> \"" + standin::Utf16ToUtf8(name) + "\"";
      });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                   LPWSTR lpClass, DWORD* lpcchClass, PFILETIME lpftLastWriteTime) {
  std::u16string name;
  return RegistryCall(
      "RegEnumKeyExW",
      [&]() -> LONG {
        if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) {
          return ERROR_INVALID_PARAMETER;
        }
        standin::HandlePointer handle = standin::ResolveKey(hKey);
        if (!handle) return ERROR_INVALID_HANDLE;
        if (LONG rc = standin::SubkeyAt(*handle, dwIndex, &name); rc != ERROR_SUCCESS) return rc;
        if (name.size() >= *lpcchName) return ERROR_MORE_DATA;
        if (lpClass && *lpcchClass < 1) return ERROR_MORE_DATA;
        std::copy(name.begin(), name.end(), lpName);
        lpName[name.size()] = 0;
        *lpcchName = static_cast<DWORD>(name.size());
        // Keys have no class here, and no recorded write time (a FILETIME
        // is two DWORDs).
        if (lpClass) lpClass[0] = 0;
        if (lpcchClass) *lpcchClass = 0;
        if (lpftLastWriteTime) std::memset(static_cast<void*>(lpftLastWriteTime), 0, 8);
        return ERROR_SUCCESS;
      },
      [&] {
        return KeyText(hKey) + ", " + std::to_string(dwIndex) + " -> \"" +
               standin::Utf16ToUtf8(name) + "\"";
      });
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) {
  const DWORD offered = lpcbData ? *lpcbData : 0;
  return RegistryCall(
      "RegQueryValueExW",
      [&] { return standin::QueryValue(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData); },
      [&] {
        return KeyText(hKey) + ", " + TraceText(lpValueName) + ", " + TracePointer(lpData) + ", " +
               (lpcbData ? std::to_string(offered) + " -> " + std::to_string(*lpcbData)
                         : std::string("NULL"));
      });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData) {
  (void)Reserved;
  return RegistryCall(
      "RegSetValueExW",
      [&] { return standin::SetValue(hKey, lpValueName, dwType, lpData, cbData); },
      [&] {
        return KeyText(hKey) + ", " + TraceText(lpValueName) + ", " + std::to_string(dwType) +
               ", " + std::to_string(cbData);
      });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return RegistryCall(
      "RegDeleteValueW", [&] { return standin::DeleteValue(hKey, lpValueName); },
      [&] { return KeyText(hKey) + ", " + TraceText(lpValueName); });
}

LONG RegCloseKey(HKEY hKey) {
  // Described before the handle goes.
  const std::string described = standin::TraceEnabled() ? KeyText(hKey) : std::string();
  return RegistryCall(
      "RegCloseKey",
      [&]() -> LONG {
        if (standin::PredefinedRoot(hKey)) return ERROR_SUCCESS;
        return standin::RemoveHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
      },
      [&] { return described; });
}

DWORD SHDeleteKeyW(HKEY hkey, LPCWSTR pszSubKey) {
  return static_cast<DWORD>(RegistryCall(
      "SHDeleteKeyW", [&] { return static_cast<LONG>(standin::DeleteKeyTree(hkey, pszSubKey)); },
      [&] { return KeyText(hkey) + ", " + TraceText(pszSubKey); }));
}
