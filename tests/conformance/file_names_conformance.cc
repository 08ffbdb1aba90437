// Names Windows refuses for files and folders, the devices, and "\\?\"
// paths, as every function that creates or opens a file by its path sees
// them: folder creation, shell link save and load, module load.
//
// Where Wine and the stand-in part: Wine opens a device (a link saved to NUL
// goes nowhere and the save succeeds; CON and CONIN$ fail with
// ERROR_INVALID_HANDLE); the simulated machine has no devices and refuses
// their names with ERROR_INVALID_NAME.  What both do is checked on both: nothing
// of the name is created, nothing saved there loads back, and no folder is
// made below one; the refusal itself, natively.  Wine's LoadLibraryExW
// reports a refused name as a missing file (ERROR_FILE_NOT_FOUND), and so
// does the stand-in.  Natively every name is also checked against the
// stand-in's own path resolution, which all its file functions go through.
#include <cstddef>
#include <string>

#include "tests/conformance/conformance.h"
#include "tests/conformance/file_names_cases.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "standin/base/unicode.h"
#include "standin/files/file_path.h"
#include "standin/files/paths.h"
#endif

namespace {

using conformance::DataPath;
using conformance::OwnDataPath;
using conformance::WideString;
using file_names_cases::Kind;

unsigned Hex(HRESULT result) { return static_cast<unsigned>(result); }

// Whether an entry of exactly this name is in the folder (looked for by a
// path taken as written, so that a device's name is a name).
bool EntryExists(const WideString& folder, const WideString& name) {
#ifdef _WIN32
  return GetFileAttributesW((W("\\\\?\\") + folder + W("\\") + name).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
#else
  std::string host;
  struct stat info;
  return standin::WindowsToHostPath(standin::WideView(folder.c_str()), &host) &&
         lstat((host + "/" + standin::Utf16ToUtf8(standin::WideView(name.c_str()))).c_str(),
               &info) == 0;
#endif
}

#ifndef _WIN32
// What the stand-in's path resolution makes of `name` as a final name.
DWORD Resolved(const WCHAR* name) {
  standin::ResolvedFilePath resolved;
  return standin::ResolveFilePath(std::u16string(W("C:\\x\\")) + name, &resolved);
}
#endif

HRESULT SaveLink(const WideString& file) {
  IShellLinkW* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link));
  if (!link) return result;
  link->SetPath(W("C:\\game.exe"));
  IPersistFile* persist = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (persist) {
    result = persist->Save(file.c_str(), TRUE);
    persist->Release();
  }
  link->Release();
  return result;
}

HRESULT LoadLink(const WideString& file) {
  IShellLinkW* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link));
  if (!link) return result;
  IPersistFile* persist = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (persist) {
    result = persist->Load(file.c_str(), STGM_READ);
    persist->Release();
  }
  link->Release();
  return result;
}

// LoadLibraryExW as a data file: whether it loaded, and the error if not.
bool LoadModule(const WideString& path, DWORD* error) {
  SetLastError(0);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  *error = GetLastError();
  if (module) FreeLibrary(module);
  return module != nullptr;
}

// The folder the cases write in, made afresh.
WideString FreshFolder(const WCHAR* name) {
  const WideString folder = OwnDataPath(name);
  const WideString list = folder + WCHAR(0) + WCHAR(0);
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  SHFileOperationW(&operation);
  const int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  ok(created == ERROR_SUCCESS, "cannot make %s: %d\n", conformance::Narrow(folder.c_str()).c_str(),
     created);
  return folder;
}

}  // namespace

CONFORMANCE_TEST(file_names_refused_characters) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const WideString folder = FreshFolder(W("names-refused"));
  std::size_t index = 0;
  for (const file_names_cases::Case& row : file_names_cases::kNames) {
    const std::size_t rowIndex = index++;
    if (row.kind != Kind::kRefused) continue;
    const conformance::Row marked("file_names_cases::kNames", rowIndex, row.wine,
                                  row.skippedUnderWine);
    if (!marked.runs()) continue;
    const WCHAR* name = row.name;
    const std::string shown = conformance::Narrow(name);
    const WideString path = folder + W("\\") + name;
#ifndef _WIN32
    ok(Resolved(name) == ERROR_INVALID_NAME, "[%s] resolves\n", shown.c_str());
    ok(!standin::IsDeviceName(name), "[%s] taken for a device\n", shown.c_str());
#endif
    int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    ok(result == ERROR_INVALID_NAME, "[%s] SHCreateDirectoryExW got %d\n", shown.c_str(), result);
    result = SHCreateDirectoryExW(nullptr, (path + W("\\sub")).c_str(), nullptr);
    ok(result == ERROR_INVALID_NAME, "[%s] below it got %d\n", shown.c_str(), result);
    HRESULT saved = SaveLink(path);
    ok(saved == HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "[%s] Save without .lnk got %#x\n",
       shown.c_str(), Hex(saved));
    saved = SaveLink(path + W(".lnk"));
    ok(saved == HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "[%s] Save got %#x\n", shown.c_str(),
       Hex(saved));
    saved = SaveLink(W("\\\\?\\") + path + W(".lnk"));
    ok(saved == HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "[%s] Save as \\\\?\\ got %#x\n",
       shown.c_str(), Hex(saved));
    HRESULT loaded = LoadLink(path + W(".lnk"));
    ok(loaded == HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "[%s] Load got %#x\n", shown.c_str(),
       Hex(loaded));
    loaded = LoadLink(path);
    ok(loaded == HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "[%s] Load without .lnk got %#x\n",
       shown.c_str(), Hex(loaded));
    DWORD error = 0;
    ok(!LoadModule(path + W(".dll"), &error) && error == ERROR_FILE_NOT_FOUND,
       "[%s] LoadLibraryExW error %u\n", shown.c_str(), static_cast<unsigned>(error));
    ok(!EntryExists(folder, name) && !EntryExists(folder, name + WideString(W(".lnk"))),
       "[%s] was created\n", shown.c_str());
  }
  CoUninitialize();
}

CONFORMANCE_TEST(file_names_devices) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const WideString folder = FreshFolder(W("names-devices"));
  std::size_t index = 0;
  for (const file_names_cases::Case& row : file_names_cases::kNames) {
    const std::size_t rowIndex = index++;
    if (row.kind != Kind::kDevice) continue;
    const conformance::Row marked("file_names_cases::kNames", rowIndex, row.wine,
                                  row.skippedUnderWine);
    if (!marked.runs()) continue;
    const WCHAR* name = row.name;
    const std::string shown = conformance::Narrow(name);
    const WideString path = folder + W("\\") + name;
#ifndef _WIN32
    // The simulated machine has no devices: it refuses their names.
    ok(Resolved(name) == ERROR_INVALID_NAME, "[%s] resolves\n", shown.c_str());
    ok(standin::IsDeviceName(name), "[%s] not taken for a device\n", shown.c_str());
    const int created = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    ok(created == ERROR_INVALID_NAME, "[%s] SHCreateDirectoryExW got %d\n", shown.c_str(), created);
    HRESULT saved = SaveLink(path);
    ok(saved == HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "[%s] Save got %#x\n", shown.c_str(),
       Hex(saved));
    saved = SaveLink(path + W(".lnk"));
    ok(saved == HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "[%s] Save with .lnk got %#x\n",
       shown.c_str(), Hex(saved));
    DWORD dllError = 0;
    ok(!LoadModule(path + W(".dll"), &dllError) && dllError == ERROR_FILE_NOT_FOUND,
       "[%s] LoadLibraryExW with .dll error %u\n", shown.c_str(), static_cast<unsigned>(dllError));
    ok(!EntryExists(folder, name + WideString(W(".lnk"))), "[%s].lnk was created\n", shown.c_str());
#else
    SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    SaveLink(path);
#endif
    const int below = SHCreateDirectoryExW(nullptr, (path + W("\\sub")).c_str(), nullptr);
    ok(below == ERROR_PATH_NOT_FOUND, "[%s] a folder below it got %d\n", shown.c_str(), below);
    const HRESULT loaded = LoadLink(path);
#ifndef _WIN32
    ok(loaded == HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "[%s] Load got %#x\n", shown.c_str(),
       Hex(loaded));
#endif
    ok(FAILED(loaded), "[%s] a link loaded back: %#x\n", shown.c_str(), Hex(loaded));
    DWORD error = 0;
    ok(!LoadModule(path, &error) && error == ERROR_FILE_NOT_FOUND, "[%s] LoadLibraryExW error %u\n",
       shown.c_str(), static_cast<unsigned>(error));
    ok(!EntryExists(folder, name), "[%s] was created\n", shown.c_str());
  }
  CoUninitialize();
}

CONFORMANCE_TEST(file_names_taken) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const WideString folder = FreshFolder(W("names-taken"));
  std::size_t index = 0;
  for (const file_names_cases::Case& row : file_names_cases::kNames) {
    const std::size_t rowIndex = index++;
    if (row.kind != Kind::kTaken) continue;
    const conformance::Row marked("file_names_cases::kNames", rowIndex, row.wine,
                                  row.skippedUnderWine);
    if (!marked.runs()) continue;
    const WCHAR* name = row.name;
    const std::string shown = conformance::Narrow(name);
    const WideString path = folder + W("\\") + name;
#ifndef _WIN32
    ok(Resolved(name) == ERROR_SUCCESS, "[%s] does not resolve\n", shown.c_str());
    ok(!standin::IsDeviceName(name), "[%s] taken for a device\n", shown.c_str());
#endif
    int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    ok(result == ERROR_SUCCESS, "[%s] SHCreateDirectoryExW got %d\n", shown.c_str(), result);
    const HRESULT saved = SaveLink(path + W(".lnk"));
    ok(saved == S_OK, "[%s] Save got %#x\n", shown.c_str(), Hex(saved));
    const HRESULT loaded = LoadLink(path + W(".lnk"));
    ok(loaded == S_OK, "[%s] Load got %#x\n", shown.c_str(), Hex(loaded));
    ok(EntryExists(folder, name) && EntryExists(folder, name + WideString(W(".lnk"))),
       "[%s] was not created\n", shown.c_str());
  }
  CoUninitialize();
}

// Every form of a module's path in the shared table, for a module of the data
// folder: loaded as data, and read by the Games Explorer's VerifyAccess.
CONFORMANCE_TEST(file_names_module_paths) {
  const WideString module = DataPath(W("demo_game.dll"));
  const WideString folder = module.substr(0, module.rfind(W('\\')));
  const WideString name = module.substr(module.rfind(W('\\')) + 1);
  std::size_t index = 0;
  for (const file_names_cases::ModulePathCase& c : file_names_cases::kModulePaths) {
    const conformance::Row marked("file_names_cases::kModulePaths", index++, c.wine);
    const WideString path = file_names_cases::ModulePath(c.form, folder, name);
    DWORD error = 0;
    const bool loaded = LoadModule(path, &error);
    ok(loaded == c.loads, "[%s] loaded %d, error %u\n", conformance::Narrow(path.c_str()).c_str(),
       loaded, static_cast<unsigned>(error));
    ok(c.loads || error == ERROR_FILE_NOT_FOUND, "[%s] error %u\n",
       conformance::Narrow(path.c_str()).c_str(), static_cast<unsigned>(error));
  }
}

CONFORMANCE_TEST(file_names_module_paths_verify_access) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IGameExplorer* explorer = nullptr;
  const HRESULT created = CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IGameExplorer, reinterpret_cast<void**>(&explorer));
  ok(created == S_OK && explorer, "IGameExplorer: %#x\n", Hex(created));
  if (explorer) {
    const WideString module = DataPath(W("demo_game.dll"));
    const WideString folder = module.substr(0, module.rfind(W('\\')));
    const WideString name = module.substr(module.rfind(W('\\')) + 1);
    std::size_t index = 0;
    for (const file_names_cases::ModulePathCase& c : file_names_cases::kModulePaths) {
      const conformance::Row marked("file_names_cases::kModulePaths (VerifyAccess)", index++,
                                    c.wineAccess);
      const WideString path = file_names_cases::ModulePath(c.form, folder, name);
      BSTR text = SysAllocString(path.c_str());
      BOOL access = FALSE;
      const HRESULT verified = explorer->VerifyAccess(text, &access);
      SysFreeString(text);
      ok(SUCCEEDED(verified) == c.loads, "[%s] VerifyAccess got %#x\n",
         conformance::Narrow(path.c_str()).c_str(), Hex(verified));
    }
    explorer->Release();
  }
  CoUninitialize();
}
