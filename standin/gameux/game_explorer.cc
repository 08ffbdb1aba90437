// The Games Explorer of the simulated machine: CLSID_GameExplorer with
// IGameExplorer (Windows Vista and 7) and IGameExplorer2 (Windows 7 only).
// Registrations live in the machine's registry (game_registrations.h).
// AddGame, InstallGame and UpdateGame read the module for the machine's
// language (module_gdf.h) and keep the GDF's language, the game's name in
// it and the box art taken.
//
// Faults, by site (fault_site.h): IGameExplorer2::InstallGame, UninstallGame,
// CheckAccess and IGameExplorer::AddGame, RemoveGame, UpdateGame,
// VerifyAccess return the armed result for kFail and E_OUTOFMEMORY for
// kOutOfMemory, registering or removing nothing and leaving the out
// arguments untouched.  None hands out an object, so kNoInterface is spent
// without effect.  AddGame and InstallGame of a module not yet registered
// take a new instance ID from standin/base/random_guid.h: with its source
// failing (site RtlGenRandom) they return E_FAIL and register nothing.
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
      GUID ignored;
      result = Register(gdfBinaryPath, installDirectory, installScope, &ignored);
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
      // Reads the module again, so that a changed game name, a GDF in the
      // machine's language added since or new box art shows.
      ModuleGdf module;
      result = ReadModuleGdf(registration->gdfBinaryPath, ReadSettings().language, &module);
      if (SUCCEEDED(result)) {
        TakeModule(module, &*registration);
        result = StoreGameRegistration(*registration) ? S_OK : E_FAIL;
      }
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

  static HRESULT Register(LPCWSTR gdfBinaryPath, LPCWSTR installDirectory,
                          GAME_INSTALL_SCOPE installScope, GUID* instanceId) {
    if (!gdfBinaryPath || !installDirectory) return E_INVALIDARG;
    if (installScope != GIS_CURRENT_USER && installScope != GIS_ALL_USERS) return E_INVALIDARG;
    if (installScope == GIS_ALL_USERS && !ReadSettings().elevated) return E_ACCESSDENIED;

    GameRegistration registration;
    registration.gdfBinaryPath = FullPath(gdfBinaryPath);
    registration.gameInstallPath = WideView(installDirectory);
    registration.installScope = static_cast<std::uint32_t>(installScope);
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

    // Registering a module again updates its registration under its ID; a
    // new one needs a new ID, and without one nothing is registered.
    if (auto existing = FindGameRegistration(registration.gdfBinaryPath)) {
      registration.instanceId = existing->instanceId;
    } else if (HRESULT made = NewRandomGuid(&registration.instanceId); FAILED(made)) {
      return made;
    }
    if (!StoreGameRegistration(registration)) return E_FAIL;
    *instanceId = registration.instanceId;
    return S_OK;
  }

  static HRESULT Unregister(const GUID& instanceId) {
    auto registration = FindGameRegistration(instanceId);
    if (!registration) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (registration->installScope == GIS_ALL_USERS && !ReadSettings().elevated) {
      return E_ACCESSDENIED;
    }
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
