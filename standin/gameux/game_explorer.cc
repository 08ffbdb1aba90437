// The Games Explorer of the simulated machine: CLSID_GameExplorer with
// IGameExplorer (Windows Vista and 7) and IGameExplorer2 (Windows 7 only).
// Registrations live in the machine's registry (game_registrations.h).
// AddGame, InstallGame and UpdateGame read the module for the machine's
// language (module_gdf.h) and keep the GDF's language, the game's name in
// it and the box art taken.
//
// Scopes.  A game is registered for all users (GIS_ALL_USERS: machine-wide
// data, so only an elevated process adds, updates or removes one) or for
// the current user (GIS_CURRENT_USER: no elevation needed).  The methods see
// what the current user sees: the all-users registrations and the user's
// own; another user's are unknown to them, except where AddGame looks for a
// module held in the other scope.  Each rule below is marked by its source:
// [documented] Microsoft's pages on IGameExplorer::AddGame and
// IGameExplorer2::InstallGame, [Wine] what Wine 8 and 10 answer (the
// conformance program's explorer_current_user), [modelled] our own choice
// where neither says.
//
// Faults, by site (fault_site.h): IGameExplorer2::InstallGame, UninstallGame,
// CheckAccess and IGameExplorer::AddGame, RemoveGame, UpdateGame,
// VerifyAccess return the armed result for kFail and E_OUTOFMEMORY for
// kOutOfMemory, registering or removing nothing and leaving the out
// arguments untouched.  None hands out an object, so kNoInterface is spent
// without effect.  AddGame and InstallGame of a module not yet registered
// take a new instance ID from standin/base/random_guid.h: with its source
// failing (site RtlGenRandom) they return E_FAIL and register nothing.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/guid_string.h"
#include "standin/base/random_guid.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/com/com_classes.h"
#include "standin/com/com_object.h"
#include "standin/files/paths.h"
#include "standin/gameux/game_registrations.h"
#include "standin/gameux/module_gdf.h"
#include "standin/machine/machine.h"

namespace standin {
namespace {

class GameExplorer final : public IGameExplorer, public IGameExplorer2, public ComObjectBase {
 public:
  STANDIN_REFERENCE_COUNTING

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IGameExplorer)) {
      *object = static_cast<IGameExplorer*>(this);
    } else if (IsEqualIID(iid, IID_IGameExplorer2) && ReadSettings().edition == Edition::kWin7) {
      *object = static_cast<IGameExplorer2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  // IGameExplorer2
  HRESULT STDMETHODCALLTYPE InstallGame(LPCWSTR gdfBinaryPath, LPCWSTR installDirectory,
                                        GAME_INSTALL_SCOPE installScope) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IGameExplorer2::InstallGame", Yields::kNothing)) {
      result = *fault;
    } else {
      result = Install(gdfBinaryPath, installDirectory, installScope);
    }
    return TracedHresult("IGameExplorer2::InstallGame",
                         TraceText(gdfBinaryPath) + ", " + TraceText(installDirectory) + ", " +
                             std::to_string(installScope),
                         result);
  }

  HRESULT STDMETHODCALLTYPE UninstallGame(LPCWSTR gdfBinaryPath) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IGameExplorer2::UninstallGame", Yields::kNothing)) {
      result = *fault;
    } else if (!gdfBinaryPath) {
      result = E_INVALIDARG;
    } else if (auto registration = FindGameRegistration(FullPath(gdfBinaryPath))) {
      result = Unregister(registration->instanceId);
    } else {
      result = S_FALSE;  // nothing registered under that path
    }
    return TracedHresult("IGameExplorer2::UninstallGame", TraceText(gdfBinaryPath), result);
  }

  HRESULT STDMETHODCALLTYPE CheckAccess(LPCWSTR gdfBinaryPath, BOOL* hasAccess) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IGameExplorer2::CheckAccess", Yields::kNothing)) {
      result = *fault;
    } else {
      result = Access(gdfBinaryPath, hasAccess);
    }
    return TracedHresult("IGameExplorer2::CheckAccess", TraceText(gdfBinaryPath), result);
  }

  // IGameExplorer
  HRESULT STDMETHODCALLTYPE AddGame(BSTR gdfBinaryPath, BSTR gameInstallDirectory,
                                    GAME_INSTALL_SCOPE installScope, GUID* instanceId) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IGameExplorer::AddGame", Yields::kNothing)) {
      result = *fault;
    } else if (!instanceId) {
      result = E_INVALIDARG;
    } else {
      result = Register(gdfBinaryPath, gameInstallDirectory, installScope, instanceId);
    }
    return TracedHresult("IGameExplorer::AddGame",
                         TraceText(gdfBinaryPath) + ", " + TraceText(gameInstallDirectory) + ", " +
                             std::to_string(installScope),
                         result);
  }

  HRESULT STDMETHODCALLTYPE RemoveGame(GUID instanceId) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IGameExplorer::RemoveGame", Yields::kNothing)) {
      result = *fault;
    } else {
      result = Unregister(instanceId);
    }
    return TracedHresult("IGameExplorer::RemoveGame", TraceGuid(instanceId), result);
  }

  HRESULT STDMETHODCALLTYPE UpdateGame(GUID instanceId) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IGameExplorer::UpdateGame", Yields::kNothing)) {
      result = *fault;
    } else if (auto registration = FindGameRegistration(instanceId)) {
      result = Update(std::move(*registration));
    } else {
      result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return TracedHresult("IGameExplorer::UpdateGame", TraceGuid(instanceId), result);
  }

  HRESULT STDMETHODCALLTYPE VerifyAccess(BSTR gdfBinaryPath, BOOL* hasAccess) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IGameExplorer::VerifyAccess", Yields::kNothing)) {
      result = *fault;
    } else {
      result = Access(gdfBinaryPath, hasAccess);
    }
    return TracedHresult("IGameExplorer::VerifyAccess", TraceText(gdfBinaryPath), result);
  }

 private:
  // A module path as the Games Explorer keeps it: absolute ("\\?\C:\..."
  // too) as given, on the current directory's drive when it was given
  // relative.  Reading the module resolves it as every file function does.
  static std::u16string FullPath(LPCWSTR path) {
    std::u16string text(WideView(path));
    bool absolute = text.size() >= 3 && text[1] == u':' && (text[2] == u'\\' || text[2] == u'/');
    if (absolute || text.starts_with(u"\\\\?\\")) return text;
    std::u16string directory = CurrentWindowsDirectory();
    if (!directory.empty() && directory.back() != u'\\') directory += u'\\';
    return directory + text;
  }

  // What a registration keeps of the module read: the GDF's language, the
  // game's name in it, the box art.
  static void TakeModule(const ModuleGdf& module, GameRegistration* registration) {
    registration->name = module.name;
    registration->language = module.language;
    registration->thumbnail = module.thumbnail;
  }

  static bool Valid(LPCWSTR gdfBinaryPath, LPCWSTR installDirectory,
                    GAME_INSTALL_SCOPE installScope) {
    return gdfBinaryPath && installDirectory &&
           (installScope == GIS_CURRENT_USER || installScope == GIS_ALL_USERS);
  }

  // Machine-wide data is an administrator's to change [modelled: Windows'
  // access rights on HKEY_LOCAL_MACHINE].
  static bool MayChange(const GameRegistration& registration) {
    return !registration.owner.empty() || ReadSettings().elevated;
  }

  // "In the case where the binaryGDFPath is already registered only the path
  // to the GDF is used and a call is made to IGameExplorer::UpdateGame
  // (update case), if it is not already present a call is made to
  // IGameExplorer::AddGame", and "If the installation is an update,
  // installScope is ignored" [documented; Wine 8 and 10 x64 update in place,
  // whatever the scope].  Registered means seen by the caller: all users'
  // or the caller's own.
  static HRESULT Install(LPCWSTR gdfBinaryPath, LPCWSTR installDirectory,
                         GAME_INSTALL_SCOPE installScope) {
    if (!Valid(gdfBinaryPath, installDirectory, installScope)) return E_INVALIDARG;
    if (auto registered = FindGameRegistration(FullPath(gdfBinaryPath))) {
      return Update(std::move(*registered));
    }
    GUID ignored;
    return Register(gdfBinaryPath, installDirectory, installScope, &ignored);
  }

  // Reads the module again, so that a changed game name, a GDF in the
  // machine's language added since or new box art shows.
  static HRESULT Update(GameRegistration registration) {
    if (!MayChange(registration)) return E_ACCESSDENIED;
    ModuleGdf module;
    HRESULT result = ReadModuleGdf(registration.gdfBinaryPath, ReadSettings().language, &module);
    if (FAILED(result)) return result;
    TakeModule(module, &registration);
    return StoreGameRegistration(registration) ? S_OK : E_FAIL;
  }

  // The registration AddGame updates in place: the module's in the scope
  // asked, the caller's own for the current user.  E_FAIL when the module
  // is held in the other scope: "If the game is already installed in Games
  // Explorer, then subsequent calls to IGameExplorer::AddGame will return
  // E_FAIL ... This also applies if you install the GDF for only the
  // current user and then try to install the GDF for all users"
  // [documented; Wine registers the module a second time instead].  Any
  // user's per-user registration holds a module against all users; against
  // one user, an all-users registration does [modelled: the converse].
  static HRESULT HeldInScope(std::u16string_view path, GAME_INSTALL_SCOPE installScope,
                             std::optional<GameRegistration>* same) {
    const bool forAllUsers = installScope == GIS_ALL_USERS;
    const std::vector<GameRegistration> candidates =
        forAllUsers ? ListAllGameRegistrations() : ListGameRegistrations();
    for (const GameRegistration& registration : candidates) {
      if (!EqualsIgnoreCase(registration.gdfBinaryPath, path)) continue;
      if (registration.owner.empty() != forAllUsers) return E_FAIL;
      *same = registration;
    }
    return S_OK;
  }

  static HRESULT Register(LPCWSTR gdfBinaryPath, LPCWSTR installDirectory,
                          GAME_INSTALL_SCOPE installScope, GUID* instanceId) {
    if (!Valid(gdfBinaryPath, installDirectory, installScope)) return E_INVALIDARG;
    if (installScope == GIS_ALL_USERS && !ReadSettings().elevated) return E_ACCESSDENIED;

    GameRegistration registration;
    registration.gdfBinaryPath = FullPath(gdfBinaryPath);
    registration.gameInstallPath = WideView(installDirectory);
    registration.installScope = static_cast<std::uint32_t>(installScope);
    std::optional<GameRegistration> existing;
    if (HRESULT held = HeldInScope(registration.gdfBinaryPath, installScope, &existing);
        FAILED(held)) {
      return held;
    }
    // A module it cannot read is simply refused; a GDF it can read is judged:
    // the one it takes for the machine's language (module_gdf.h).
    ModuleGdf module;
    if (FAILED(ReadModuleGdf(registration.gdfBinaryPath, ReadSettings().language, &module))) {
      return E_FAIL;
    }
    std::u16string name;
    HRESULT result = JudgeGdf(module.gdf, &name);
    if (FAILED(result)) return result;
    TakeModule(module, &registration);

    // Registering a module again in its scope updates its registration
    // under its ID [modelled; Wine registers it again under a new ID]; a new
    // one needs a new ID, and without one nothing is registered.
    if (existing) {
      registration.instanceId = existing->instanceId;
      registration.owner = existing->owner;
    } else if (HRESULT made = NewRandomGuid(&registration.instanceId); FAILED(made)) {
      return made;
    }
    if (!StoreGameRegistration(registration)) return E_FAIL;
    *instanceId = registration.instanceId;
    return S_OK;
  }

  // UninstallGame and RemoveGame: one's own per-user registration goes
  // without elevation [Wine: S_OK, then S_FALSE or ERROR_FILE_NOT_FOUND];
  // an all-users one needs it [modelled, as MayChange].
  static HRESULT Unregister(const GUID& instanceId) {
    auto registration = FindGameRegistration(instanceId);
    if (!registration) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!MayChange(*registration)) return E_ACCESSDENIED;
    return DeleteGameRegistration(instanceId) ? S_OK : E_FAIL;
  }

  // Parental controls decide whether the game may be played; the GDF must be
  // readable to be judged at all.
  static HRESULT Access(LPCWSTR gdfBinaryPath, BOOL* hasAccess) {
    if (!gdfBinaryPath || !hasAccess) return E_INVALIDARG;
    ModuleGdf module;
    HRESULT result = ReadModuleGdf(FullPath(gdfBinaryPath), ReadSettings().language, &module);
    if (FAILED(result)) return result;
    *hasAccess = ReadSettings().blockGames ? FALSE : TRUE;
    return S_OK;
  }
};

}  // namespace

HRESULT CreateGameExplorer(REFIID iid, void** object) {
  auto* explorer = new GameExplorer;
  HRESULT result = explorer->QueryInterface(iid, object);
  explorer->Release();
  return result;
}

}  // namespace standin
