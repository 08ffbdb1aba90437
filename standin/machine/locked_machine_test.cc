// Calls of every kind that meet another process's lock on the machine
// database.  Past the wait's bound each one stops the program
// (MachineUnusable) instead of giving an answer the program could take for
// Windows', and leaves the machine as it was; reads pass a writer by.
//
// Each case is one call made while another process (hold_machine_lock)
// holds the lock: a write transaction for the calls that write, the whole
// database for those that only read (they would pass a writer by).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/win32.h"
#include "standin/database/database_failure.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/machine_dump.h"
#include "tests/testing/machine_lock_holder.h"
#include "tests/testing/scoped_bstr.h"

namespace {

using testing_support::MachineLockHolder;

constexpr char kGdf[] =
    "<GameDefinitionFile><GameDefinition><Name>Held Game</Name></GameDefinition>"
    "</GameDefinitionFile>";
constexpr char16_t kModule[] = uR"(C:\Games\Held\gdf.dll)";
constexpr char16_t kFolder[] = uR"(C:\Games\Held\)";
constexpr char16_t kOtherModule[] = uR"(C:\Games\Other\gdf.dll)";
constexpr char16_t kOtherFolder[] = uR"(C:\Games\Other\)";

using testing_support::Bstr;

// What the calls work on, made before the lock is taken.
struct Prepared {
  HKEY key = nullptr;  // HKLM\Software\Held: value "v", subkeys "a" and "b"
  IGameExplorer* explorer = nullptr;
  IGameExplorer2* explorer2 = nullptr;
  IWbemServices* services = nullptr;
  GUID registered{};  // the game at kModule, added through IGameExplorer
};

struct Case {
  const char* name;
  MachineLockHolder::Kind hold;
  std::function<void(Prepared&)> call;
};

class LockedMachineTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    setenv("QUORVANE_MACHINE_LOCK_TIMEOUT", "0.2", 1);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, kGdf));
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kOtherModule, kGdf));
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Held", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &setup_.key, nullptr),
              ERROR_SUCCESS);
    const BYTE data[] = {'x', 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(setup_.key, u"v", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
    for (const char16_t* name : {u"a", u"b"}) {
      HKEY subkey = nullptr;
      ASSERT_EQ(RegCreateKeyExW(setup_.key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &subkey,
                                nullptr),
                ERROR_SUCCESS);
      RegCloseKey(subkey);
    }
    ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                               reinterpret_cast<void**>(&setup_.explorer)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGameExplorer2, reinterpret_cast<void**>(&setup_.explorer2)),
              S_OK);
    BSTR module = SysAllocString(kModule);
    BSTR folder = SysAllocString(kFolder);
    ASSERT_EQ(setup_.explorer->AddGame(module, folder, GIS_ALL_USERS, &setup_.registered), S_OK);
    SysFreeString(module);
    SysFreeString(folder);
    IWbemLocator* locator = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               reinterpret_cast<void**>(&locator)),
              S_OK);
    BSTR resource = SysAllocString(u"\\\\.\\root\\cimv2\\Applications\\Games");
    ASSERT_EQ(locator->ConnectServer(resource, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                     &setup_.services),
              WBEM_S_NO_ERROR);
    SysFreeString(resource);
    locator->Release();
  }

  void TearDown() override {
    if (setup_.services) setup_.services->Release();
    if (setup_.explorer2) setup_.explorer2->Release();
    if (setup_.explorer) setup_.explorer->Release();
    if (setup_.key) RegCloseKey(setup_.key);
    CoUninitialize();
    unsetenv("QUORVANE_MACHINE_LOCK_TIMEOUT");
  }

  // Takes the lock in another process.  The whole database can only be
  // taken while this process has no connection open: it lets its own go
  // (the next call opens it again).
  MachineLockHolder Hold(MachineLockHolder::Kind kind) {
    if (kind == MachineLockHolder::Kind::kExclusive) standin::UseMachineFolder(machine_.folder());
    return MachineLockHolder(HOLD_MACHINE_LOCK, machine_.folder(), kind);
  }

  standin::ScopedTestMachine machine_;
  Prepared setup_;
};

TEST_P(LockedMachineTest, StopsAndChangesNothing) {
  const std::string before = testing_support::DumpMachine(machine_.folder());
  {
    MachineLockHolder holder = Hold(GetParam().hold);
    try {
      GetParam().call(setup_);
      ADD_FAILURE() << "the call answered although the machine stayed locked";
    } catch (const standin::MachineUnusable& error) {
      EXPECT_NE(std::string(error.what()).find("stayed locked by another process for 0.2 s"),
                std::string::npos)
          << error.what();
    }
  }
  EXPECT_EQ(testing_support::DumpMachine(machine_.folder()), before);
}

const BYTE kData[] = {'y', 0, 0, 0};

const Case kCases[] = {
    {"RegistryRead", MachineLockHolder::Kind::kExclusive,
     [](Prepared& setup) {
       DWORD type = 0, size = 0;
       RegQueryValueExW(setup.key, u"v", nullptr, &type, nullptr, &size);
     }},
    {"RegistryOpen", MachineLockHolder::Kind::kExclusive,
     [](Prepared&) {
       HKEY key = nullptr;
       RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Held\\a", 0, KEY_READ, &key);
     }},
    {"RegistryEnumeration", MachineLockHolder::Kind::kExclusive,
     [](Prepared& setup) {
       WCHAR name[64];
       DWORD length = 64;
       RegEnumKeyExW(setup.key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
     }},
    {"RegistryWrite", MachineLockHolder::Kind::kWrite,
     [](Prepared& setup) { RegSetValueExW(setup.key, u"v", 0, REG_SZ, kData, sizeof kData); }},
    {"RegistryCreate", MachineLockHolder::Kind::kWrite,
     [](Prepared& setup) {
       HKEY key = nullptr;
       RegCreateKeyExW(setup.key, u"c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
     }},
    {"RegistryDelete", MachineLockHolder::Kind::kWrite,
     [](Prepared&) { SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Held"); }},
    {"RegistryDeleteValue", MachineLockHolder::Kind::kWrite,
     [](Prepared& setup) { RegDeleteValueW(setup.key, u"v"); }},
    {"GameExplorerAdd", MachineLockHolder::Kind::kWrite,
     [](Prepared& setup) {
       Bstr module(kOtherModule);
       Bstr folder(kOtherFolder);
       GUID id{};
       setup.explorer->AddGame(module, folder, GIS_ALL_USERS, &id);
     }},
    {"GameExplorerRemove", MachineLockHolder::Kind::kWrite,
     [](Prepared& setup) { setup.explorer->RemoveGame(setup.registered); }},
    {"GameExplorer2Install", MachineLockHolder::Kind::kWrite,
     [](Prepared& setup) {
       setup.explorer2->InstallGame(kOtherModule, kOtherFolder, GIS_ALL_USERS);
     }},
    {"GameExplorer2Uninstall", MachineLockHolder::Kind::kWrite,
     [](Prepared& setup) { setup.explorer2->UninstallGame(kModule); }},
    {"GameExplorerRegistrations", MachineLockHolder::Kind::kExclusive,
     [](Prepared& setup) {
       BOOL access = FALSE;
       setup.explorer2->CheckAccess(kModule, &access);
       setup.explorer->RemoveGame(setup.registered);
     }},
    {"WmiQuery", MachineLockHolder::Kind::kExclusive,
     [](Prepared& setup) {
       Bstr language(u"WQL");
       Bstr query(u"SELECT * FROM GAME");
       IEnumWbemClassObject* games = nullptr;
       setup.services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &games);
       if (games) games->Release();
     }},
    {"MachineLog", MachineLockHolder::Kind::kWrite,
     [](Prepared&) { MessageBoxW(nullptr, u"text", u"caption", MB_OK); }},
};

INSTANTIATE_TEST_SUITE_P(EveryKindOfCall, LockedMachineTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A write transaction of another process holds up no reader: the answers
// are those of the last commit.
TEST_F(LockedMachineTest, ReadsPassAWriterBy) {
  MachineLockHolder holder = Hold(MachineLockHolder::Kind::kWrite);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(setup_.key, u"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  WCHAR name[64];
  DWORD length = 64;
  EXPECT_EQ(RegEnumKeyExW(setup_.key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"b");
  BSTR language = SysAllocString(u"WQL");
  BSTR query = SysAllocString(u"SELECT * FROM GAME");
  IEnumWbemClassObject* games = nullptr;
  ASSERT_EQ(setup_.services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &games),
            WBEM_S_NO_ERROR);
  IWbemClassObject* game = nullptr;
  ULONG returned = 0;
  EXPECT_EQ(games->Next(WBEM_INFINITE, 1, &game, &returned), WBEM_S_NO_ERROR);
  EXPECT_EQ(returned, 1u);
  if (game) game->Release();
  games->Release();
  SysFreeString(language);
  SysFreeString(query);
}

}  // namespace
