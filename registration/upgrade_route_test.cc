#include "registration/upgrade_route.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "identity/game_instance_lookup.h"
#include "identity/upgrade_keys.h"
#include "standin/base/unicode.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/task_tree.h"

namespace {

using testing_support::CommonTaskFolder;
using testing_support::Exists;
using testing_support::GuidText;
using testing_support::ReadTaskTree;

const char16_t kModule[] = u"C:\\Games\\Demo\\game_gdf.dll";
const char16_t kInstall[] = u"C:\\Games\\Demo\\";
const GUID kKnown = {0x0BADF00D, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
const char kGdf[] =
    "<GameDefinitionFile><GameDefinition><ExtendedProperties><GameTasks>"
    "<Play><Primary><FileTask path=\"g.exe\"/></Primary></Play>"
    "</GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";

// The bytes of value `name` of the entry `entry` below an upgrade key.
std::optional<std::string> EntryValue(HKEY root, const WCHAR* upgradeKey,
                                      const std::u16string& entry, const WCHAR* name) {
  HKEY key = nullptr;
  std::u16string path = std::u16string(upgradeKey) + u"\\" + entry;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  BYTE data[1024];
  DWORD size = sizeof data;
  DWORD type = 0;
  LONG error = RegQueryValueExW(key, name, nullptr, &type, data, &size);
  RegCloseKey(key);
  if (error != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(reinterpret_cast<char*>(data), size);
}

std::string Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}

std::vector<std::u16string> Entries(HKEY root, const WCHAR* upgradeKey) {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, upgradeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  WCHAR name[256];
  for (DWORD i = 0; RegEnumKeyW(key, i, name, 256) == ERROR_SUCCESS; ++i) names.push_back(name);
  RegCloseKey(key);
  return names;
}

// The route on a fresh machine without a Games Explorer (Windows 10).
class UpgradeRouteTest : public testing::Test {
 protected:
  void Start(bool elevated = true) {
    standin::MachineSettings settings;
    settings.edition = standin::Edition::kWin10;
    settings.elevated = elevated;
    machine_ = std::make_unique<standin::ScopedTestMachine>(settings);
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, kGdf));
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    balance_.Reset();
  }
  void TearDown() override {
    if (machine_) {
      balance_.ExpectBalanced();  // the test's own COM initialisation included
      CoUninitialize();
    }
  }
  std::u16string OnlyMachineEntry() {
    auto entries = Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH);
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? u"" : entries[0];
  }

  std::unique_ptr<standin::ScopedTestMachine> machine_;
  testing_support::PlatformBalance balance_;
};

TEST_F(UpgradeRouteTest, InstallWritesTheEntryThenTheTasks) {
  Start();
  EXPECT_EQ(WriteUpgradeEntry(kModule, kInstall), S_OK);
  std::u16string entry = OnlyMachineEntry();
  EXPECT_EQ(entry.size(), 38u);
  EXPECT_EQ(
      EntryValue(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, entry, UPGRADE_VALUE_MODULE_PATH),
      Bytes(kModule));
  // The install directory as passed, its final separator included.
  EXPECT_EQ(
      EntryValue(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, entry, UPGRADE_VALUE_INSTALL_PATH),
      Bytes(kInstall));
  EXPECT_EQ(ReadTaskTree(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer\\" + entry).size(),
            1u);
}

// For the current user, as a standard user: the per-user upgrade key and the
// user's task folder; removal for the current user takes only those, and
// leaves an entry and folder made for all users under the same ID.
TEST_F(UpgradeRouteTest, ForTheCurrentUserEverythingGoesToTheUsersOwnPlaces) {
  Start(false);
  const std::u16string userTasks = u"C:\\users\\" +
                                   standin::Utf8ToUtf16(standin::ReadSettings().user) +
                                   u"\\AppData\\Local\\Microsoft\\Windows\\GameExplorer\\";
  EXPECT_EQ(WriteUpgradeEntry(kModule, kInstall, GIS_CURRENT_USER), S_OK);
  EXPECT_TRUE(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH).empty());
  auto entries = Entries(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(
      EntryValue(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH, entries[0], UPGRADE_VALUE_INSTALL_PATH),
      Bytes(kInstall));
  EXPECT_EQ(ReadTaskTree(userTasks + entries[0]).size(), 1u);
  EXPECT_TRUE(
      ReadTaskTree(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer\\" + entries[0]).empty());

  EXPECT_EQ(DeleteUpgradeEntry(kModule, GIS_CURRENT_USER), S_OK);
  EXPECT_TRUE(Entries(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH).empty());
  EXPECT_TRUE(ReadTaskTree(userTasks + entries[0]).empty());
}

TEST_F(UpgradeRouteTest, RemovalForTheCurrentUserLeavesTheAllUsersInstallation) {
  Start();
  ASSERT_EQ(WriteUpgradeEntry(kModule, kInstall), S_OK);
  const std::u16string entry = OnlyMachineEntry();
  EXPECT_EQ(DeleteUpgradeEntry(kModule, GIS_CURRENT_USER), S_OK);
  EXPECT_EQ(OnlyMachineEntry(), entry);
  EXPECT_EQ(ReadTaskTree(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer\\" + entry).size(),
            1u);
  EXPECT_EQ(DeleteUpgradeEntry(kModule), S_OK);
  EXPECT_TRUE(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH).empty());
}

TEST_F(UpgradeRouteTest, ALongestModulePathIsStoredWholeAndFoundAgain) {
  Start();
  std::u16string longest = u"C:\\" + std::u16string(256, u'm');
  ASSERT_EQ(longest.size(), 259u);
  // The module need not load here: the tasks fail, the entry stays.
  WriteUpgradeEntry(longest.c_str(), kInstall);
  std::u16string entry = OnlyMachineEntry();
  auto value =
      EntryValue(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, entry, UPGRADE_VALUE_MODULE_PATH);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->size(), 520u);
  GUID found = GUID_NULL;
  EXPECT_EQ(FindGameInstanceId(longest.c_str(), &found), S_OK);
  EXPECT_EQ(GuidText(found), entry);
}

TEST_F(UpgradeRouteTest, AKnownIdIsKeptAndItsValuesReplaced) {
  Start();
  // Known through an earlier entry under the machine key, with stale values.
  testing_support::WriteUpgradeEntryFor(GuidText(kKnown), kModule);
  EXPECT_EQ(WriteUpgradeEntry(kModule, u"D:\\Elsewhere\\"), S_OK);
  EXPECT_EQ(OnlyMachineEntry(), GuidText(kKnown));
  EXPECT_EQ(EntryValue(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, GuidText(kKnown),
                       UPGRADE_VALUE_INSTALL_PATH),
            Bytes(u"D:\\Elsewhere\\"));
}

TEST_F(UpgradeRouteTest, AnUnreadableIdGivesANewOneAndLeavesTheOldEntry) {
  Start();
  testing_support::WriteUpgradeEntryFor(u"not an id", kModule);
  EXPECT_EQ(WriteUpgradeEntry(kModule, kInstall), S_OK);
  auto entries = Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH);
  ASSERT_EQ(entries.size(), 2u);  // in the registry's order: by name, letters before braces
  EXPECT_EQ(entries[0], u"not an id");
  EXPECT_EQ(entries[1].size(), 38u);
  // The tasks go under the new ID, never under the all-zero one.
  EXPECT_EQ(
      ReadTaskTree(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer\\" + entries[1]).size(), 1u);
  EXPECT_FALSE(Exists(CommonTaskFolder(GUID_NULL)));
  // Its removal deletes its own entry and leaves the other one.
  EXPECT_EQ(DeleteUpgradeEntry(kModule), S_OK);
  EXPECT_EQ(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH),
            std::vector<std::u16string>{u"not an id"});
}

TEST_F(UpgradeRouteTest, AStandardUserGetsAccessDeniedAndNothingIsLeft) {
  Start(/*elevated=*/false);
  EXPECT_EQ(WriteUpgradeEntry(kModule, kInstall), static_cast<HRESULT>(0x80070005));
  EXPECT_TRUE(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH).empty());
  EXPECT_FALSE(Exists(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer"));
}

TEST_F(UpgradeRouteTest, RemovalDeletesBothEntriesAndKeepsTheKeys) {
  Start();
  ASSERT_EQ(WriteUpgradeEntry(kModule, kInstall), S_OK);
  std::u16string entry = OnlyMachineEntry();
  // A twin under the per-user key, with a subkey of its own.
  testing_support::WriteUpgradeEntryFor(u"{00000000-0000-0000-0000-0000000000AA}", u"C:\\x.dll");
  HKEY twin = nullptr;
  std::u16string twinPath = std::u16string(USER_UPGRADE_KEY_PATH) + u"\\" + entry + u"\\Extra";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, twinPath.c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &twin, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(twin);

  EXPECT_EQ(DeleteUpgradeEntry(kModule), S_OK);
  EXPECT_EQ(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH),
            std::vector<std::u16string>{u"{00000000-0000-0000-0000-0000000000AA}"});
  EXPECT_TRUE(Entries(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH).empty());
  EXPECT_FALSE(Exists(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer\\" + entry));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH, 0, KEY_READ, &key),
            ERROR_SUCCESS);
  if (key) RegCloseKey(key);

  // Recorded nowhere now: nothing is deleted and the removal fails.
  EXPECT_EQ(DeleteUpgradeEntry(kModule), E_FAIL);
  EXPECT_EQ(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH).size(), 1u);
  EXPECT_EQ(DeleteUpgradeEntry(nullptr), E_INVALIDARG);
  EXPECT_EQ(WriteUpgradeEntry(nullptr, kInstall), E_INVALIDARG);
  EXPECT_EQ(WriteUpgradeEntry(kModule, nullptr), E_INVALIDARG);
}

// What a run killed between its registry calls leaves: a key with the
// module path alone (the known-ID test above shows installation completing
// it) is deleted by the removal; a key with no value is nobody's, and the
// game's installation and removal pass it by.
TEST_F(UpgradeRouteTest, EntriesAKilledRunLeftArePutRightOrPassedBy) {
  Start();
  testing_support::WriteUpgradeEntryFor(GuidText(kKnown), kModule);
  EXPECT_EQ(DeleteUpgradeEntry(kModule), S_OK);
  EXPECT_TRUE(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH).empty());

  const std::u16string empty = u"{00000000-0000-0000-0000-0000000000EE}";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            (std::u16string(MACHINE_UPGRADE_KEY_PATH) + u"\\" + empty).c_str(), 0,
                            nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(WriteUpgradeEntry(kModule, kInstall), S_OK);
  auto entries = Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH);
  ASSERT_EQ(entries.size(), 2u);
  const std::u16string made = entries[0] == empty ? entries[1] : entries[0];
  EXPECT_NE(made, empty);
  EXPECT_EQ(
      EntryValue(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, made, UPGRADE_VALUE_INSTALL_PATH),
      Bytes(kInstall));
  EXPECT_EQ(DeleteUpgradeEntry(kModule), S_OK);
  EXPECT_EQ(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH),
            std::vector<std::u16string>{empty});
}

// Should the ID never become text, no path made from it names an upgrade
// key: other games' entries stay, and nothing is written to the key itself.
TEST_F(UpgradeRouteTest, AnIdWithoutTextTouchesNoOtherEntry) {
  Start();
  const std::u16string other = u"{00000000-0000-0000-0000-0000000000AA}";
  testing_support::WriteUpgradeEntryFor(other, u"C:\\Other\\game_gdf.dll");
  ASSERT_EQ(WriteUpgradeEntry(kModule, kInstall), S_OK);
  const std::vector<std::u16string> both = Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH);
  ASSERT_EQ(both.size(), 2u);
  // The removal turns the ID into text twice: for the task folders, then
  // for the entries.
  for (int skip : {0, 1}) {
    SCOPED_TRACE(skip);
    standin::InjectFault("StringFromGUID2", E_FAIL, 1, skip);
    EXPECT_EQ(DeleteUpgradeEntry(kModule), E_FAIL);
    standin::ClearFaults();
    EXPECT_EQ(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH), both);
  }
  ASSERT_EQ(DeleteUpgradeEntry(kModule), S_OK);

  standin::InjectFault("StringFromGUID2", E_FAIL);
  EXPECT_EQ(WriteUpgradeEntry(kModule, kInstall), E_FAIL);
  standin::ClearFaults();
  EXPECT_EQ(Entries(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH),
            std::vector<std::u16string>{other});
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, UPGRADE_VALUE_MODULE_PATH, nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(UpgradeRouteKnownToWmi, RemovalOfAGameWithoutEntry) {
  standin::ScopedTestMachine machine;  // Windows 7: WMI knows the Games Explorer's games
  ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, kGdf));
  standin::GameRegistration registration;
  registration.instanceId = kKnown;
  registration.gdfBinaryPath = kModule;
  ASSERT_TRUE(standin::StoreGameRegistration(registration));
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ASSERT_EQ(WriteUpgradeEntry(kModule, kInstall), S_OK);  // kept the WMI ID
  ASSERT_TRUE(Exists(CommonTaskFolder(kKnown)));
  // Remove the entry by hand: only WMI knows the game now.
  std::u16string entryPath = std::u16string(MACHINE_UPGRADE_KEY_PATH) + u"\\" + GuidText(kKnown);
  ASSERT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, entryPath.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(DeleteUpgradeEntry(kModule), S_OK);
  EXPECT_FALSE(Exists(CommonTaskFolder(kKnown)));
  CoUninitialize();
}

}  // namespace
