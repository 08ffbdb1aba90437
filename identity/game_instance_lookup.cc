#include "identity/game_instance_lookup.h"

#include <cstdint>

#include "common/case_fold.h"
#include "common/run_log.h"
#include "common/wide_string.h"
#include "identity/guid_text.h"
#include "identity/upgrade_keys.h"

namespace {

constexpr std::size_t kSubkeyNameSize = 256;
constexpr DWORD kModulePathValueBytes = 520;  // a whole path buffer, terminator included

#define GAMES_NAMESPACE W("\\\\.\\root\\cimv2\\Applications\\Games")
#define GAME_QUERY_FORMAT W("SELECT * FROM GAME WHERE GDFBinaryPath = \"%s\"")

// Asks WMI's games namespace for the game whose module is `modulePath`.
// Only the first object of the answer is looked at.  True when it has a
// string "InstanceID"; *instanceId is then read from that text.
bool FindInWmi(const WCHAR* modulePath, GUID* instanceId) {
  bool found = false;
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* games = nullptr;
  IWbemClassObject* game = nullptr;
  BSTR namespaceName = nullptr;
  BSTR language = nullptr;
  BSTR query = nullptr;
  BSTR property = nullptr;
  VARIANT value;
  VariantInit(&value);

  HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWbemLocator, reinterpret_cast<void**>(&locator));
  if (SUCCEEDED(result) && locator) {
    namespaceName = SysAllocString(GAMES_NAMESPACE);
    result = locator->ConnectServer(namespaceName, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                    &services);
    if (FAILED(result)) LogResult(result, W("WMI namespace %s: not reached"), GAMES_NAMESPACE);
  } else {
    LogResult(result, W("WMI: no locator"));
  }
  if (SUCCEEDED(result) && services) {
    CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);

    WCHAR escaped[kEscapedPathSize];
    EscapeModulePathForQuery(modulePath, escaped);
    // At most 43 + 518 units: the query always fits.
    WCHAR text[kQueryTextSize];
    BoundedPrint(text, kQueryTextSize, GAME_QUERY_FORMAT, static_cast<const WCHAR*>(escaped));
    language = SysAllocString(W("WQL"));
    query = SysAllocString(text);
    result = services->ExecQuery(
        language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &games);
    if (FAILED(result))
      LogResult(result, W("WMI query %s: failed"), static_cast<const WCHAR*>(text));
  }
  if (SUCCEEDED(result) && games) {
    ULONG returned = 0;
    result = games->Next(5000, 1, &game, &returned);
    if (SUCCEEDED(result) && returned != 0 && game) {
      property = SysAllocString(W("InstanceID"));
      if (SUCCEEDED(game->Get(property, 0, &value, nullptr, nullptr)) && V_VT(&value) == VT_BSTR) {
        found = true;
        // An ID text that cannot be read still counts: the ID is then zero.
        ParseGuidText(V_BSTR(&value) ? V_BSTR(&value) : W(""), instanceId);
      }
    }
  }

  VariantClear(&value);
  SysFreeString(property);
  SysFreeString(query);
  SysFreeString(language);
  SysFreeString(namespaceName);
  if (game) game->Release();
  if (games) games->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  return found;
}

// Opens one upgrade key for reading (creating it, empty, where the process
// may) and scans it.
bool FindInUpgradeKey(HKEY root, const WCHAR* path, const WCHAR* modulePath, GUID* instanceId) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool found = ScanUpgradeKey(key, modulePath, instanceId);
  RegCloseKey(key);
  return found;
}

// True when the value's bytes, read as text up to their first terminator,
// name the same file as `modulePath`: Windows compares file names without
// regard to letter case.  An empty value names no file.
bool SameModulePath(const BYTE* data, DWORD size, const WCHAR* modulePath) {
  std::size_t units = size / sizeof(WCHAR);
  const WCHAR* text = reinterpret_cast<const WCHAR*>(data);
  std::size_t length = 0;
  while (length < units && text[length] != 0) ++length;
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i) {
    // A terminator in modulePath differs from every unit of the text.
    if (modulePath[i] != text[i] && FoldCaseUnit(modulePath[i]) != FoldCaseUnit(text[i])) {
      return false;
    }
  }
  return modulePath[length] == 0;
}

}  // namespace

void EscapeModulePathForQuery(const WCHAR* modulePath, WCHAR* escaped) {
  std::size_t written = 0;
  for (const WCHAR* at = modulePath; *at != 0 && written <= 2000; ++at) {
    if (*at == W('\\')) escaped[written++] = W('\\');
    escaped[written++] = *at;
  }
  escaped[written] = 0;
}

namespace {

// Scans too many to be a key that is merely busy: the last one stands.
constexpr int kMaxScans = 4;

// FNV-1a over the names a scan saw, in order.
constexpr std::uint64_t kNamesSeenStart = 14695981039346656037ull;
void AddNameSeen(const WCHAR* name, std::uint64_t* seen) {
  for (const WCHAR* at = name;; ++at) {
    *seen = (*seen ^ static_cast<std::uint64_t>(*at)) * 1099511628211ull;
    if (*at == 0) return;
  }
}

// One walk over the key by index.  `seen` sums up the names it met.
bool ScanOnce(HKEY key, const WCHAR* modulePath, GUID* instanceId, std::uint64_t* seen) {
  WCHAR name[kSubkeyNameSize];
  for (DWORD index = 0; RegEnumKeyW(key, index, name, kSubkeyNameSize) == ERROR_SUCCESS; ++index) {
    AddNameSeen(name, seen);
    // Opened, never created: an entry another process deleted since it was
    // listed stays deleted.
    HKEY entry = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
    // The DWORD array keeps the bytes aligned for reading them as UTF-16.
    DWORD data[kModulePathValueBytes / sizeof(DWORD)];
    DWORD size = kModulePathValueBytes;
    DWORD type = 0;
    bool found = RegQueryValueExW(entry, UPGRADE_VALUE_MODULE_PATH, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
                 SameModulePath(reinterpret_cast<const BYTE*>(data), size, modulePath);
    RegCloseKey(entry);
    // An entry whose name does not read as an ID belongs to nobody we know
    // (another tool, a hand edit): it is passed over and left as it is, so
    // that no game's tasks end up under an all-zero ID.
    GUID id = GUID_NULL;
    if (found && ParseGuidText(name, &id) == S_OK) {
      *instanceId = id;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ScanUpgradeKey(HKEY key, const WCHAR* modulePath, GUID* instanceId) {
  // Walking by index, a scan can pass over an entry when another process
  // adds or deletes one before it meanwhile.  So a scan that finds nothing
  // counts only once a second one saw the very same names.
  std::uint64_t previous = 0;
  for (int scan = 0; scan < kMaxScans; ++scan) {
    std::uint64_t seen = kNamesSeenStart;
    if (ScanOnce(key, modulePath, instanceId, &seen)) return true;
    if (scan > 0 && seen == previous) return false;
    previous = seen;
  }
  return false;
}

HRESULT FindGameInstanceId(const WCHAR* modulePath, GUID* instanceId) {
  if (!modulePath || !instanceId) return E_INVALIDARG;

  // Another apartment on this thread: WMI is skipped, the registry is not.
  HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(initialised)) {
    bool found = FindInWmi(modulePath, instanceId);
    CoUninitialize();
    if (found) {
      LogInstanceId(*instanceId, W("found in WMI"));
      return S_OK;
    }
  }

  if (FindInUpgradeKey(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH, modulePath, instanceId)) {
    LogInstanceId(*instanceId, W("found in the per-user upgrade entries"));
    return S_OK;
  }
  if (FindInUpgradeKey(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, modulePath, instanceId)) {
    LogInstanceId(*instanceId, W("found in the machine's upgrade entries"));
    return S_OK;
  }
  LogStep(W("No instance ID for %s: neither WMI nor either upgrade key knows it"), modulePath);
  return E_FAIL;
}
