/*
 * Finds out how a game stands installed by asking the machine's game registrations, registry and
 * shell folders about one scope. ReadMechanism looks for a registration first and for an upgrade
 * entry only without one. ExplorerVerdict gets its answer by really calling AddGame, so unlike the
 * readers it can change the registrations. Where COM is used, each successful CoInitializeEx is
 * paired with a CoUninitialize, made after the interface is released.
 */
#include "tools/gdfpack/check/installed_game.h"

#include "gdf/primary_task.h"
#include "identity/upgrade_keys.h"
#include "standin/gameux/game_registrations.h"

namespace gdfpack {

namespace {

GAME_INSTALL_SCOPE ExplorerScope(PreviewScope scope) {
  return scope == PreviewScope::kCurrentUser ? GIS_CURRENT_USER : GIS_ALL_USERS;
}

// True when the scope's key holds at least one subkey, whichever game it belongs to; a key that
// cannot be opened counts as having none.
bool HasUpgradeEntries(PreviewScope scope) {
  const bool user = scope == PreviewScope::kCurrentUser;
  HKEY key = nullptr;
  if (RegOpenKeyExW(user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                    user ? USER_UPGRADE_KEY_PATH : MACHINE_UPGRADE_KEY_PATH, 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return false;
  }
  // A registry key name has at most 255 characters, so this holds it with its terminator.
  WCHAR name[256];
  bool any = RegEnumKeyW(key, 0, name, 256) == ERROR_SUCCESS;
  RegCloseKey(key);
  return any;
}

// Matches the scope alone and not the module, so a registration of another game in that scope
// counts too.
bool RegisteredInScope(PreviewScope scope) {
  for (const standin::GameRegistration& game : standin::ListGameRegistrations()) {
    if (game.installScope == static_cast<std::uint32_t>(ExplorerScope(scope))) return true;
  }
  return false;
}

// Creating the object is the test: where the class or this interface is not to be had, creation
// fails and the answer is false.
bool OffersExplorer2() {
  bool offered = false;
  if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    IGameExplorer2* explorer = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGameExplorer2, reinterpret_cast<void**>(&explorer))) &&
        explorer) {
      offered = true;
      explorer->Release();
    }
    CoUninitialize();
  }
  return offered;
}

}  // namespace

std::string MechanismText(Mechanism mechanism, PreviewScope scope) {
  const bool user = scope == PreviewScope::kCurrentUser;
  switch (mechanism) {
    case Mechanism::kExplorer2:
      return user ? "IGameExplorer2::InstallGame for the current user (the Games Explorer keeps "
                    "the tasks)"
                  : "IGameExplorer2::InstallGame (the Games Explorer keeps the tasks)";
    case Mechanism::kExplorer:
      return user ? "IGameExplorer::AddGame for the current user, then the tool's task shortcuts"
                  : "IGameExplorer::AddGame, then the tool's task shortcuts";
    case Mechanism::kUpgradeEntry:
      return user ? "a per-user upgrade entry under HKEY_CURRENT_USER's "
                    "GamesToFindOnWindowsUpgrade, then the tool's task shortcuts"
                  : "an upgrade entry under GamesToFindOnWindowsUpgrade, then the tool's task "
                    "shortcuts";
    case Mechanism::kNothing:
      break;
  }
  return "nothing registered";
}

Mechanism ReadMechanism(const std::u16string& modulePath, PreviewScope scope) {
  if (!RegisteredInScope(scope)) {
    return HasUpgradeEntries(scope) ? Mechanism::kUpgradeEntry : Mechanism::kNothing;
  }
  // Starts false, so if the call below leaves it unset the answer is kExplorer.
  bool primary = false;
  HasPrimaryPlayTask(modulePath.c_str(), &primary);
  return OffersExplorer2() && primary ? Mechanism::kExplorer2 : Mechanism::kExplorer;
}

HRESULT ExplorerVerdict(const std::u16string& modulePath, const std::u16string& gameFolder,
                        PreviewScope scope) {
  // Stays S_OK when COM does not start, when no Games Explorer can be created and when a string
  // cannot be allocated.
  HRESULT verdict = S_OK;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return verdict;
  IGameExplorer* explorer = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IGameExplorer, reinterpret_cast<void**>(&explorer))) &&
      explorer) {
    BSTR module = SysAllocString(modulePath.c_str());
    // AddGame is given the folder with a closing backslash: C:\Games\Game goes in as
    // C:\Games\Game\.
    BSTR folder = SysAllocString((gameFolder + u"\\").c_str());
    GUID id = GUID_NULL;
    if (module && folder) verdict = explorer->AddGame(module, folder, ExplorerScope(scope), &id);
    // SysFreeString accepts null, so both are freed even if one allocation failed.
    SysFreeString(module);
    SysFreeString(folder);
    explorer->Release();
  }
  CoUninitialize();
  return verdict;
}

std::u16string TaskFoldersRoot(PreviewScope scope) {
  const int folderId =
      scope == PreviewScope::kCurrentUser ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_APPDATA;
  // SHGetFolderPathW takes no buffer size and expects room for MAX_PATH characters.
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, folder))) return u"";
  return std::u16string(folder) + u"\\Microsoft\\Windows\\GameExplorer";
}

}  // namespace gdfpack
