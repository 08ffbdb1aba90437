// The Games Explorer's answers to what a game's installer hands it: GDFs it
// must refuse for their own content, modules it cannot read, and instance
// IDs and paths it does not know.  Games registered here are removed again.
#include <cstddef>
#include <cstdlib>
#include <string>

#include "tests/conformance/conformance.h"
#include "tests/conformance/explorer_cases.h"

#ifndef _WIN32
#include "standin/gameux/game_registrations.h"
#endif

namespace {

const HRESULT kFileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

struct Explorer {
  Explorer() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ok(SUCCEEDED(hr), "CoInitializeEx: %#x\n", static_cast<unsigned>(hr));
    hr = CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                          reinterpret_cast<void**>(&first));
    ok(hr == S_OK && first, "IGameExplorer: %#x\n", static_cast<unsigned>(hr));
    if (first) {
      hr = first->QueryInterface(IID_IGameExplorer2, reinterpret_cast<void**>(&second));
      ok(hr == S_OK && second, "IGameExplorer2: %#x\n", static_cast<unsigned>(hr));
    }
  }
  ~Explorer() {
    if (second) second->Release();
    if (first) first->Release();
    CoUninitialize();
  }
  IGameExplorer* first = nullptr;
  IGameExplorer2* second = nullptr;
};

// A module of the data folder as a BSTR, freed with the object.
struct ModuleText {
  explicit ModuleText(const WCHAR* name) {
    WCHAR path[260];
    conformance::DataFile(name, path, 260);
    text = SysAllocString(path);
    folder = SysAllocString(conformance::DataFolder());
  }
  ~ModuleText() {
    SysFreeString(folder);
    SysFreeString(text);
  }
  BSTR text;
  BSTR folder;
};

// {8C1B0E1A-5D5C-4C4B-9E57-3A3B1E7F0D42}: registered nowhere.
constexpr GUID kUnknownId = {
    0x8C1B0E1A, 0x5D5C, 0x4C4B, {0x9E, 0x57, 0x3A, 0x3B, 0x1E, 0x7F, 0x0D, 0x42}};

}  // namespace

// What AddGame and InstallGame make of a module: the GDF's own content is
// judged, and a module that cannot be read is refused.  Each game that is
// registered is removed again through the interface that added it.
// Every row of the shared table.  Natively, the stand-in's store of
// registrations also shows that nothing is left registered.
CONFORMANCE_TEST(explorer_judges_the_gdf) {
  Explorer explorer;
  if (!explorer.second) return;
#ifndef _WIN32
  const std::size_t registeredBefore = standin::ListGameRegistrations().size();
#endif
  std::size_t index = 0;
  for (const explorer_cases::JudgedCase& c : explorer_cases::kJudged) {
    const conformance::Row marked("explorer_cases::kJudged", index++, c.wine, c.skippedUnderWine);
    if (!marked.runs()) continue;
    const std::string name = conformance::Narrow(c.file);
    ModuleText module(c.file);
    GUID id = GUID_NULL;
    HRESULT hr = explorer.first->AddGame(module.text, module.folder, GIS_ALL_USERS, &id);
    ok(hr == c.result, "AddGame %s: got %#x\n", name.c_str(), static_cast<unsigned>(hr));
    if (SUCCEEDED(hr)) {
      ok(!IsEqualGUID(id, GUID_NULL), "AddGame %s: no instance ID\n", name.c_str());
      hr = explorer.first->RemoveGame(id);
      ok(hr == S_OK, "RemoveGame %s: got %#x\n", name.c_str(), static_cast<unsigned>(hr));
    }
    hr = explorer.second->InstallGame(module.text, module.folder, GIS_ALL_USERS);
    ok(hr == c.result, "InstallGame %s: got %#x\n", name.c_str(), static_cast<unsigned>(hr));
    hr = explorer.second->UninstallGame(module.text);
    ok(hr == (SUCCEEDED(c.result) ? S_OK : S_FALSE), "UninstallGame %s: got %#x\n", name.c_str(),
       static_cast<unsigned>(hr));
#ifndef _WIN32
    ok(standin::ListGameRegistrations().size() == registeredBefore,
       "%s: %u games registered afterwards, %u before\n", name.c_str(),
       static_cast<unsigned>(standin::ListGameRegistrations().size()),
       static_cast<unsigned>(registeredBefore));
#endif
  }
}

// The methods on a registered game and on an unknown one.  Left to the
// stand-in's own tests: access to a module that cannot be read (Wine's
// VerifyAccess grants every module without reading it, and its CheckAccess
// answers E_NOTIMPL), and what adding a registered module again makes (Wine
// registers it a second time under a new ID; the stand-in keeps one
// registration under the first).
CONFORMANCE_TEST(explorer_methods) {
  Explorer explorer;
  if (!explorer.second) return;
  ModuleText valid(W("explorer_valid.dll"));
  ModuleText missing(W("no-such-module.dll"));

  GUID id = GUID_NULL;
  HRESULT hr = explorer.first->AddGame(valid.text, valid.folder, GIS_ALL_USERS, &id);
  ok(hr == S_OK, "AddGame: got %#x\n", static_cast<unsigned>(hr));
  GUID again = GUID_NULL;
  hr = explorer.first->AddGame(valid.text, valid.folder, GIS_ALL_USERS, &again);
  ok(hr == S_OK, "AddGame again: got %#x\n", static_cast<unsigned>(hr));

  {
    // Wine's Games Explorer keeps its games in the registry's 64-bit view,
    // where AddGame puts them from a 32-bit process too; Wine 10's UpdateGame
    // looks for them in the process's own view.
    const conformance::Row marked("explorer_methods UpdateGame", 0,
                                  conformance::Wow64()
                                      ? "UpdateGame in a 32-bit process finds no game AddGame added"
                                      : nullptr);
    hr = explorer.first->UpdateGame(id);
    ok(hr == S_OK, "UpdateGame registered: got %#x\n", static_cast<unsigned>(hr));
  }
  hr = explorer.first->UpdateGame(kUnknownId);
  ok(hr == kFileNotFound, "UpdateGame unknown: got %#x\n", static_cast<unsigned>(hr));
  BOOL hasAccess = FALSE;
  hr = explorer.first->VerifyAccess(valid.text, &hasAccess);
  ok(hr == S_OK && hasAccess, "VerifyAccess registered: got %#x, %d\n", static_cast<unsigned>(hr),
     hasAccess);

  hr = explorer.first->RemoveGame(id);
  ok(hr == S_OK, "RemoveGame registered: got %#x\n", static_cast<unsigned>(hr));
  hr = explorer.first->RemoveGame(id);
  ok(hr == kFileNotFound, "RemoveGame removed: got %#x\n", static_cast<unsigned>(hr));
  // Wine's second registration, if any; nothing to remove on the stand-in.
  if (!IsEqualGUID(again, id)) explorer.first->RemoveGame(again);
  hr = explorer.first->RemoveGame(kUnknownId);
  ok(hr == kFileNotFound, "RemoveGame unknown: got %#x\n", static_cast<unsigned>(hr));
  hr = explorer.first->UpdateGame(id);
  ok(hr == kFileNotFound, "UpdateGame removed: got %#x\n", static_cast<unsigned>(hr));

  hr = explorer.second->InstallGame(valid.text, valid.folder, GIS_ALL_USERS);
  ok(hr == S_OK, "InstallGame: got %#x\n", static_cast<unsigned>(hr));
  hr = explorer.second->UninstallGame(valid.text);
  ok(hr == S_OK, "UninstallGame registered: got %#x\n", static_cast<unsigned>(hr));
  hr = explorer.second->UninstallGame(valid.text);
  ok(hr == S_FALSE, "UninstallGame removed: got %#x\n", static_cast<unsigned>(hr));
  hr = explorer.second->UninstallGame(missing.text);
  ok(hr == S_FALSE, "UninstallGame missing: got %#x\n", static_cast<unsigned>(hr));
}

namespace {

// Where the Games Explorer keeps registration `id`, below its key
// HKLM\Software\Microsoft\Windows\CurrentVersion\GameUX in the registry's
// 64-bit view: "all users" (Games\{ID}), "a user's SID"
// (S-1-5-21-...\{ID}), the name of another key holding it, or "nowhere".
std::string KeptIn(const GUID& id) {
  WCHAR idText[40];
  if (!StringFromGUID2(id, idText, 40)) return "no GUID text";
  HKEY gameUx = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, W("Software\\Microsoft\\Windows\\CurrentVersion\\GameUX"),
                    0, KEY_READ | KEY_WOW64_64KEY, &gameUx) != ERROR_SUCCESS) {
    return "nowhere";
  }
  std::string where = "nowhere";
  WCHAR name[256];
  for (DWORD i = 0; RegEnumKeyW(gameUx, i, name, 256) == ERROR_SUCCESS; ++i) {
    const conformance::WideString path = conformance::WideString(name) + W("\\") + idText;
    HKEY game = nullptr;
    if (RegOpenKeyExW(gameUx, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &game) !=
        ERROR_SUCCESS) {
      continue;
    }
    RegCloseKey(game);
    const std::string scope = conformance::Narrow(name);
    where = scope == "Games"                   ? "all users"
            : scope.rfind("S-1-5-21-", 0) == 0 ? "a user's SID"
                                               : scope;
  }
  RegCloseKey(gameUx);
  return where;
}

// Takes away every registration of a module, as many as there are.
void Clear(Explorer& explorer, const ModuleText& module) {
  int left = 8;  // Wine's extra registrations of the rows it gets wrong
  while (left-- > 0 && explorer.second->UninstallGame(module.text) == S_OK) {
  }
}

}  // namespace

// A module registered for the current user, and for all users: each scope's
// own registrations come and go without touching the other's, a module held
// in one scope is refused to AddGame in the other, and InstallGame of a
// registered module updates it whatever scope it is asked for.  Wine and
// the stand-in keep a current user's registrations in one place, below a
// key named for the user's SID: each successful AddGame row checks where.
CONFORMANCE_TEST(explorer_current_user) {
  Explorer explorer;
  if (!explorer.second) return;
  ModuleText valid(W("explorer_valid.dll"));
#ifndef _WIN32
  const std::size_t registeredBefore = standin::ListAllGameRegistrations().size();
#endif
  GUID last = GUID_NULL;
  std::size_t index = 0;
  for (const explorer_cases::ScopeCase& c : explorer_cases::kScopes) {
    if (c.afresh) Clear(explorer, valid);
    const char* wine = c.wine;
    if (c.wrongInWow64 && conformance::Wow64()) wine = explorer_cases::kWineWow64Update;
    const conformance::Row marked("explorer_cases::kScopes", index++, wine);
    GUID id = GUID_NULL;
    HRESULT hr = E_UNEXPECTED;
    switch (c.call) {
      case explorer_cases::ScopeCall::kAddGame:
        hr = explorer.first->AddGame(valid.text, valid.folder, c.scope, &id);
        break;
      case explorer_cases::ScopeCall::kInstallGame:
        hr = explorer.second->InstallGame(valid.text, valid.folder, c.scope);
        break;
      case explorer_cases::ScopeCall::kUninstallGame:
        hr = explorer.second->UninstallGame(valid.text);
        break;
      case explorer_cases::ScopeCall::kRemoveGame:
        hr = explorer.first->RemoveGame(last);
        break;
      case explorer_cases::ScopeCall::kUpdateGame:
        hr = explorer.first->UpdateGame(last);
        break;
    }
    ok(hr == c.result, "%s: got %#x\n", c.what, static_cast<unsigned>(hr));
    if (c.call == explorer_cases::ScopeCall::kAddGame && c.result == S_OK && hr == S_OK) {
      last = id;
      const std::string where = KeptIn(id);
      const char* expected = c.scope == GIS_ALL_USERS ? "all users" : "a user's SID";
      ok(where == expected, "%s: kept in %s\n", c.what, where.c_str());
    }
  }
  Clear(explorer, valid);
#ifndef _WIN32
  ok(standin::ListAllGameRegistrations().size() == registeredBefore,
     "%u games registered afterwards, %u before\n",
     static_cast<unsigned>(standin::ListAllGameRegistrations().size()),
     static_cast<unsigned>(registeredBefore));
#endif
}

// Whether the Games Explorer can be created at all.  Where it is gone
// (Windows 10 from version 1803 on, or gameux.dll unregistered, as many
// Windows 7 players did; the runs that model it set
// CONFORMANCE_NO_GAMES_EXPLORER), creating it fails as for any class that is
// not registered, with no object, whichever interface is asked for.
// Elsewhere both interfaces the machine offers come.
CONFORMANCE_TEST(explorer_presence) {
  const char* absent = std::getenv("CONFORMANCE_NO_GAMES_EXPLORER");
  const bool gone = absent && *absent;
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ok(SUCCEEDED(hr), "CoInitializeEx: %#x\n", static_cast<unsigned>(hr));
  const IID* interfaces[] = {&IID_IGameExplorer, &IID_IGameExplorer2, &IID_IUnknown};
  for (const IID* iid : interfaces) {
    IUnknown* object = reinterpret_cast<IUnknown*>(&hr);  // must come back null on failure
    hr = CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, *iid,
                          reinterpret_cast<void**>(&object));
    if (gone) {
      ok(hr == REGDB_E_CLASSNOTREG && !object, "Games Explorer gone: got %#x, object %p\n",
         static_cast<unsigned>(hr), static_cast<void*>(object));
    } else {
      ok(hr == S_OK && object, "Games Explorer: got %#x\n", static_cast<unsigned>(hr));
    }
    if (SUCCEEDED(hr) && object) object->Release();
  }
  CoUninitialize();
}
