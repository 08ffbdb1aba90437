#include "registration/upgrade_route.h"

#include <cstring>

#include "common/path_buffer.h"
#include "common/run_log.h"
#include "common/wide_string.h"
#include "identity/game_instance_lookup.h"
#include "identity/upgrade_keys.h"
#include "tasks/task_reader.h"
#include "tasks/task_shortcut_store.h"

namespace {

constexpr std::size_t kGuidTextSize = 128;
constexpr std::size_t kEntryKeyPathSize = 1024;

HRESULT FromRegistryError(LONG error) {
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(error));
}

// A path buffer as a REG_SZ value: its units and the terminator.
void SetPathValue(HKEY key, const WCHAR* name, const WCHAR* path) {
  std::size_t length = 0;
  BoundedLength(path, kPathBufferSize, &length);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                 static_cast<DWORD>((length + 1) * sizeof(WCHAR)));
}

bool IsNullGuid(const GUID& guid) { return std::memcmp(&guid, &GUID_NULL, sizeof guid) == 0; }

// Deletes the entry named `idText` below the upgrade key at `upgradeKeyPath`.
void DeleteEntry(HKEY root, const WCHAR* rootName, const WCHAR* upgradeKeyPath,
                 const WCHAR* idText) {
  WCHAR entryPath[kEntryKeyPathSize];
  if (SUCCEEDED(BoundedPrint(entryPath, kEntryKeyPathSize, W("%s\\%s"), upgradeKeyPath, idText))) {
    const LONG error = SHDeleteKeyW(root, entryPath);
    if (error == ERROR_SUCCESS) {
      LogStep(W("Registry key %s\\%s deleted"), rootName, static_cast<const WCHAR*>(entryPath));
    } else {
      LogResult(FromRegistryError(error), W("Registry key %s\\%s: not deleted"), rootName,
                static_cast<const WCHAR*>(entryPath));
    }
  }
}

// The upgrade key an installation for `scope` writes its entry under.
struct UpgradeKey {
  HKEY root;
  const WCHAR* rootName;  // as the log names the root
  const WCHAR* path;
  const WCHAR* description;
};

UpgradeKey UpgradeKeyFor(GAME_INSTALL_SCOPE scope) {
  if (scope == GIS_CURRENT_USER) {
    return {HKEY_CURRENT_USER, W("HKCU"), USER_UPGRADE_KEY_PATH, W("Per-user upgrade key")};
  }
  return {HKEY_LOCAL_MACHINE, W("HKLM"), MACHINE_UPGRADE_KEY_PATH, W("Machine upgrade key")};
}

}  // namespace

HRESULT WriteUpgradeEntry(const WCHAR* modulePath, const WCHAR* installDirectory,
                          GAME_INSTALL_SCOPE scope) {
  if (!modulePath || !installDirectory) return E_INVALIDARG;

  const UpgradeKey key = UpgradeKeyFor(scope);
  HKEY upgradeKey = nullptr;
  LONG error = RegCreateKeyExW(key.root, key.path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                               nullptr, &upgradeKey, nullptr);
  if (error != ERROR_SUCCESS) {
    LogResult(FromRegistryError(error), W("%s %s\\%s: not opened for writing"), key.description,
              key.rootName, key.path);
    return FromRegistryError(error);
  }

  // An ID the system already holds for this module is kept; an unreadable
  // one (all zero) is not.
  GUID instanceId = GUID_NULL;
  FindGameInstanceId(modulePath, &instanceId);
  if (IsNullGuid(instanceId)) {
    CoCreateGuid(&instanceId);
    LogInstanceId(instanceId, W("new, made for this installation"));
  }

  WCHAR idText[kGuidTextSize];
  std::memset(idText, 0, sizeof idText);
  // Without the ID's text the entry would be the upgrade key itself.
  if (StringFromGUID2(instanceId, idText, static_cast<int>(kGuidTextSize)) == 0) {
    RegCloseKey(upgradeKey);
    return E_FAIL;
  }

  HKEY entry = nullptr;
  error = RegCreateKeyExW(upgradeKey, idText, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                          nullptr, &entry, nullptr);
  if (error != ERROR_SUCCESS) {
    LogResult(FromRegistryError(error), W("Upgrade entry %s\\%s\\%s: not created"), key.rootName,
              key.path, static_cast<const WCHAR*>(idText));
    RegCloseKey(upgradeKey);
    return FromRegistryError(error);
  }
  SetPathValue(entry, UPGRADE_VALUE_MODULE_PATH, modulePath);
  SetPathValue(entry, UPGRADE_VALUE_INSTALL_PATH, installDirectory);
  LogStep(W("Upgrade entry %s\\%s\\%s written: GDFBinaryPath %s, GameInstallPath %s"), key.rootName,
          key.path, static_cast<const WCHAR*>(idText), modulePath, installDirectory);
  RegCloseKey(entry);
  RegCloseKey(upgradeKey);

  // Without a Games Explorer, the tasks find the game's ID in this entry:
  // it is complete and closed before they are made.
  return CreateGameTasks(installDirectory, modulePath, scope);
}

HRESULT DeleteUpgradeEntry(const WCHAR* modulePath, GAME_INSTALL_SCOPE scope) {
  if (!modulePath) return E_INVALIDARG;

  GUID instanceId = GUID_NULL;
  // The folders are found through the entry, so they go first.
  HRESULT result = RemoveTaskFolders(modulePath, scope);
  if (FAILED(result)) {
    LogResult(result, W("Task folders not removed: the upgrade entries are left as they are"));
    return result;
  }
  result = FindGameInstanceId(modulePath, &instanceId);
  if (FAILED(result)) return result;

  WCHAR idText[kGuidTextSize];
  std::memset(idText, 0, sizeof idText);
  // Without the ID's text the path would name the upgrade keys themselves,
  // with every other game's entry.
  if (StringFromGUID2(instanceId, idText, static_cast<int>(kGuidTextSize)) == 0) return E_FAIL;
  // Both entries are deleted, whichever key the game was found under; a
  // removal for the current user leaves the machine's entry, which only an
  // installation for all users makes.
  DeleteEntry(HKEY_CURRENT_USER, W("HKCU"), USER_UPGRADE_KEY_PATH, idText);
  if (scope != GIS_CURRENT_USER) {
    DeleteEntry(HKEY_LOCAL_MACHINE, W("HKLM"), MACHINE_UPGRADE_KEY_PATH, idText);
  }
  return result;
}
