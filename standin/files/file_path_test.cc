#include "standin/files/file_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tests/conformance/file_names_cases.h"
#include "tests/testing/gdf_fixture.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

const char kGdf[] =
    "<GameDefinitionFile><GameDefinition><Name>Paths</Name></GameDefinition></GameDefinitionFile>";

struct NameCase {
  const char16_t* path;
  DWORD error;
};

// The serial and parallel ports are devices as well.  They are not in the
// shared table: under Wine a link saved to one waits on the port.
const char16_t* const kPorts[] = {u"com1.x.y", u"Com3.txt", u"LPT9"};

// The names of the shared table with the ports: every name the file
// functions refuse.
std::vector<std::u16string> RefusedNames() {
  std::vector<std::u16string> names;
  for (const file_names_cases::Case& row : file_names_cases::kNames) {
    if (row.kind != file_names_cases::Kind::kTaken) names.push_back(row.name);
  }
  names.insert(names.end(), std::begin(kPorts), std::end(kPorts));
  return names;
}

TEST(FilePathTest, RefusesWhatWindowsRefusesAndTakesTheRest) {
  ScopedTestMachine machine;
  // Every name of the shared table, as the final name: refused characters
  // and devices are refused, the rest taken.
  for (const file_names_cases::Case& row : file_names_cases::kNames) {
    ResolvedFilePath resolved;
    const std::u16string path = std::u16string(u"C:\\x\\") + row.name;
    EXPECT_EQ(ResolveFilePath(path, &resolved),
              row.kind == file_names_cases::Kind::kTaken ? ERROR_SUCCESS : ERROR_INVALID_NAME)
        << Utf16ToUtf8(path);
    EXPECT_EQ(IsDeviceName(row.name), row.kind == file_names_cases::Kind::kDevice)
        << Utf16ToUtf8(path);
  }
  for (const char16_t* port : kPorts) {
    ResolvedFilePath resolved;
    EXPECT_EQ(ResolveFilePath(std::u16string(u"C:\\x\\") + port, &resolved),
              static_cast<DWORD>(ERROR_INVALID_NAME))
        << Utf16ToUtf8(port);
    EXPECT_TRUE(IsDeviceName(port)) << Utf16ToUtf8(port);
  }
  const NameCase cases[] = {
      // Refused characters on the way; devices as the final name only.
      {u"C:\\x?\\b\\c.lnk", ERROR_INVALID_NAME},
      {u"C:\\x\\a<b\\CON", ERROR_INVALID_NAME},
      {u"C:\\x\\aux\\b.lnk", ERROR_SUCCESS},
      {u"C:\\x\\CONIN$\\b", ERROR_SUCCESS},
      {u"C:\\x\\a:b", ERROR_SUCCESS},
      // The drive prefix is not a name.
      {u"c:/x/y", ERROR_SUCCESS},
      {u"Q:\\x", ERROR_PATH_NOT_FOUND},
      {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      // "\\?\": as written, devices included, but never "." or "..".
      {u"\\\\?\\C:\\x\\NUL", ERROR_SUCCESS},
      {u"\\\\?\\C:\\x\\q.", ERROR_SUCCESS},
      {u"\\\\?\\C:\\x\\a<b", ERROR_INVALID_NAME},
      {u"\\\\?\\C:\\x\\a\x01", ERROR_INVALID_NAME},
      {u"\\\\?\\C:\\x\\..\\y", ERROR_INVALID_NAME},
      {u"\\\\?\\C:\\x\\.\\y", ERROR_INVALID_NAME},
      {u"\\\\?\\C:/x/y", ERROR_PATH_NOT_FOUND},
      {u"\\\\?\\C:\\x\\\\y", ERROR_INVALID_NAME},
      {u"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH},
      {u"\\\\?\\x", ERROR_PATH_NOT_FOUND},
  };
  for (const NameCase& c : cases) {
    ResolvedFilePath resolved;
    EXPECT_EQ(ResolveFilePath(c.path, &resolved), c.error) << Utf16ToUtf8(c.path);
  }

  const std::string driveC = fs::path(DriveCFolder()).lexically_normal().string();
  ResolvedFilePath resolved;
  ASSERT_EQ(ResolveFilePath(u"\\\\?\\C:\\x\\q. ", &resolved), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(resolved.full, u"\\\\?\\C:\\x\\q. ");
  EXPECT_EQ(fs::path(resolved.host).lexically_normal().string(), driveC + "/x/q. ");
  ASSERT_EQ(ResolveFilePath(u"C:\\x\\..\\y.\\q. ", &resolved), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(resolved.full, u"C:\\y\\q");
  EXPECT_EQ(fs::path(resolved.host).lexically_normal().string(), driveC + "/y/q");
}

// Every function that creates or opens a file by its path refuses those
// names with Windows' error, and nothing of the name appears on the host.
TEST(FilePathTest, EveryFileFunctionRefusesTheNames) {
  ScopedTestMachine machine;
  const fs::path folder = fs::path(DriveCFolder()) / "Links";
  fs::create_directories(folder);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  for (const std::u16string& name : RefusedNames()) {
    const std::u16string path = u"C:\\Links\\" + name;
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, path.c_str(), nullptr), ERROR_INVALID_NAME)
        << Utf16ToUtf8(name);
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, (path + u"\\sub").c_str(), nullptr),
              IsDeviceName(name) ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME)
        << Utf16ToUtf8(name);

    IShellLinkW* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    link->SetPath(u"C:\\game.exe");
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(file->Save(path.c_str(), TRUE), HRESULT_FROM_WIN32(ERROR_INVALID_NAME))
        << Utf16ToUtf8(name);
    EXPECT_EQ(file->Save((path + u".lnk").c_str(), TRUE), HRESULT_FROM_WIN32(ERROR_INVALID_NAME))
        << Utf16ToUtf8(name);
    EXPECT_EQ(file->Load(path.c_str(), STGM_READ), HRESULT_FROM_WIN32(ERROR_INVALID_NAME))
        << Utf16ToUtf8(name);
    file->Release();
    link->Release();

    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW((path + u".dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << Utf16ToUtf8(name);
  }
  EXPECT_TRUE(fs::is_empty(folder)) << fs::directory_iterator(folder)->path();

  // A folder of a device's name can only be made as written; then it is a
  // folder like any other on the way to a file.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"\\\\?\\C:\\Links\\AUX", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(folder / "AUX"));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\Links\\AUX\\sub", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(folder / "AUX" / "sub"));
  CoUninitialize();
}

// A module path resolves the same way when the module is loaded and when the
// Games Explorer reads its GDF.
TEST(FilePathTest, ModuleLoadAndGamesExplorerResolveAlike) {
  ScopedTestMachine machine;
  ASSERT_TRUE(gdf_fixture::WriteModuleAt(u"C:\\Games\\Paths\\game_gdf.dll", kGdf));
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IGameExplorer* explorer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                             reinterpret_cast<void**>(&explorer)),
            S_OK);
  for (const file_names_cases::ModulePathCase& c : file_names_cases::kModulePaths) {
    const std::u16string path =
        file_names_cases::ModulePath(c.form, u"C:\\Games\\Paths", u"game_gdf.dll");
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_EQ(module != nullptr, c.loads) << "LoadLibraryExW " << Utf16ToUtf8(path);
    if (module) FreeLibrary(module);
    BSTR text = SysAllocString(path.c_str());
    BOOL access = FALSE;
    EXPECT_EQ(SUCCEEDED(explorer->VerifyAccess(text, &access)), c.loads)
        << "VerifyAccess " << Utf16ToUtf8(path);
    SysFreeString(text);
  }
  explorer->Release();
  CoUninitialize();
}

}  // namespace
}  // namespace standin
