/*
 * Runs the installed-game functions on simulated machines and compares their answers with tables
 * of cases. Each case first makes its own ScopedTestMachine, because the module file, registry and
 * registrations belong to the current machine; then it sets up what the function reads, and only
 * then asks. Where a PlatformBalance is used, it is created after that setup, so it covers just
 * the calls under test.
 */
#include "tools/gdfpack/check/installed_game.h"

#include <gtest/gtest.h>

#include <string>

#include "identity/upgrade_keys.h"
#include "standin/base/unicode.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/scoped_bstr.h"

namespace gdfpack {
namespace {

constexpr char16_t kModule[] = u"C:\\Games\\Game\\game_gdf.dll";
constexpr char16_t kFolder[] = u"C:\\Games\\Game";
// The same id as the gameID in kSoundGdf. ReadMechanism does not compare it; any subkey name would
// count as an entry.
constexpr char16_t kEntry[] = u"{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}";

// The primary FileTask matters: without a primary play task ReadMechanism would answer kExplorer
// even on Windows 7. The id is a parameter so that a case can pass a malformed one.
std::string Gdf(const std::string& gameId) {
  return "<?xml version=\"1.0\"?>\n<GameDefinitionFile><GameDefinition gameID=\"" + gameId +
         "\"><Name>Check</Name><ExtendedProperties><GameTasks><Play><Primary><FileTask "
         "path=\"game.exe\"/></Primary></Play></GameTasks></ExtendedProperties></GameDefinition>"
         "</GameDefinitionFile>\n";
}
const std::string kSoundGdf = Gdf("{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}");

standin::MachineSettings Machine(standin::Edition edition, bool elevated) {
  standin::MachineSettings settings;
  settings.edition = edition;
  settings.elevated = elevated;
  // This name turns up in the per-user folders the task folder test expects.
  settings.user = "player";
  return settings;
}

// How a run left the game behind, made here as the tool makes it.
enum class Left {
  kExplorerAllUsers,
  kExplorerCurrentUser,
  kMachineUpgradeEntry,
  kUserUpgradeEntry
};

// A failed ASSERT here leaves only this helper; the calling test records the failure but runs on.
void LeaveGame(Left left) {
  if (left == Left::kExplorerAllUsers || left == Left::kExplorerCurrentUser) {
    // S_OK and not S_FALSE: COM must not already be running on this thread, so that the
    // CoUninitialize below really ends it.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IGameExplorer* explorer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                               reinterpret_cast<void**>(&explorer)),
              S_OK);
    testing_support::Bstr module(kModule), folder(u"C:\\Games\\Game\\");
    GUID id = GUID_NULL;
    EXPECT_EQ(
        explorer->AddGame(module, folder,
                          left == Left::kExplorerAllUsers ? GIS_ALL_USERS : GIS_CURRENT_USER, &id),
        S_OK);
    explorer->Release();
    CoUninitialize();
    return;
  }
  const bool user = left == Left::kUserUpgradeEntry;
  // The entry is a subkey named by the game's id. It needs no values, since ReadMechanism only
  // checks that a subkey exists, and RegCreateKeyExW makes any missing parent keys on the way.
  const std::u16string path =
      std::u16string(user ? USER_UPGRADE_KEY_PATH : MACHINE_UPGRADE_KEY_PATH) + u"\\" + kEntry;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                            0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(InstalledGame, MechanismIsReadFromThePlacesOfItsScopeAlone) {
  using standin::Edition;
  // In each row the scope the game was not left in must read kNothing. Windows 7 and Vista get the
  // same GDF, so kExplorer2 against kExplorer comes from the interface the machine offers and not
  // from the tasks.
  struct Case {
    Edition edition;
    Left left;
    Mechanism forAllUsers, forCurrentUser;
  } const cases[] = {
      {Edition::kWin7, Left::kExplorerAllUsers, Mechanism::kExplorer2, Mechanism::kNothing},
      {Edition::kWin7, Left::kExplorerCurrentUser, Mechanism::kNothing, Mechanism::kExplorer2},
      {Edition::kVista, Left::kExplorerCurrentUser, Mechanism::kNothing, Mechanism::kExplorer},
      {Edition::kXp, Left::kMachineUpgradeEntry, Mechanism::kUpgradeEntry, Mechanism::kNothing},
      {Edition::kXp, Left::kUserUpgradeEntry, Mechanism::kNothing, Mechanism::kUpgradeEntry},
      {Edition::kWin10, Left::kUserUpgradeEntry, Mechanism::kNothing, Mechanism::kUpgradeEntry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(standin::EditionName(c.edition)) + ", left " +
                 std::to_string(static_cast<int>(c.left)));
    // Elevated in each case, because an all-users registration is refused to a standard user, as
    // the next test shows.
    standin::ScopedTestMachine machine(Machine(c.edition, true));
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, kSoundGdf));
    LeaveGame(c.left);
    testing_support::PlatformBalance balance;
    EXPECT_EQ(ReadMechanism(kModule, PreviewScope::kAllUsers), c.forAllUsers);
    EXPECT_EQ(ReadMechanism(kModule, PreviewScope::kCurrentUser), c.forCurrentUser);
    balance.ExpectBalanced();
  }
}

TEST(InstalledGame, ExplorerVerdictAsksForTheScopesRegistration) {
  using standin::Edition;
  // The Vista row's id lacks its braces, so it is not a valid GUID string and the refusal is
  // CO_E_CLASSSTRING. The XP row has no Games Explorer to create, so the verdict keeps its
  // starting S_OK.
  struct Case {
    Edition edition;
    std::string gdf;
    PreviewScope scope;
    HRESULT verdict;
  } const cases[] = {
      {Edition::kWin7, kSoundGdf, PreviewScope::kCurrentUser, S_OK},
      {Edition::kVista, Gdf("3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853"), PreviewScope::kCurrentUser,
       CO_E_CLASSSTRING},
      // A standard user may not register a game for all users.
      {Edition::kWin7, kSoundGdf, PreviewScope::kAllUsers, E_ACCESSDENIED},
      {Edition::kXp, kSoundGdf, PreviewScope::kCurrentUser, S_OK},  // none to ask
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(standin::EditionName(c.edition)) + " " + c.gdf);
    // A fresh machine for each case: ExplorerVerdict really registers the game, and a registration
    // left by one row must not affect the next.
    standin::ScopedTestMachine machine(Machine(c.edition, false));
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, c.gdf));
    testing_support::PlatformBalance balance;
    EXPECT_EQ(ExplorerVerdict(kModule, kFolder, c.scope), c.verdict);
    balance.ExpectBalanced();
  }
}

TEST(InstalledGame, TaskFoldersAreTheCommonOrTheUsersApplicationData) {
  using standin::Edition;
  struct Case {
    Edition edition;
    PreviewScope scope;
    std::u16string root;
  } const cases[] = {
      {Edition::kWin7, PreviewScope::kAllUsers, u"C:\\ProgramData"},
      {Edition::kWin7, PreviewScope::kCurrentUser, u"C:\\users\\player\\AppData\\Local"},
      {Edition::kXp, PreviewScope::kAllUsers,
       u"C:\\Documents and Settings\\All Users\\Application Data"},
      {Edition::kXp, PreviewScope::kCurrentUser,
       u"C:\\Documents and Settings\\player\\Local Settings\\Application Data"},
  };
  for (const Case& c : cases) {
    // No module or registration is needed, as TaskFoldersRoot only asks for a shell folder and
    // appends the fixed tail.
    standin::ScopedTestMachine machine(Machine(c.edition, false));
    // Compared as UTF-8 so that a mismatch prints as plain text.
    EXPECT_EQ(standin::Utf16ToUtf8(TaskFoldersRoot(c.scope)),
              standin::Utf16ToUtf8(c.root + u"\\Microsoft\\Windows\\GameExplorer"));
  }
}

TEST(InstalledGame, MechanismTextNamesTheCurrentUsersInstallation) {
  // kNothing is left out because its text is the same for both scopes; it is checked after the
  // loop.
  const Mechanism mechanisms[] = {Mechanism::kUpgradeEntry, Mechanism::kExplorer,
                                  Mechanism::kExplorer2};
  for (Mechanism mechanism : mechanisms) {
    const std::string all = MechanismText(mechanism, PreviewScope::kAllUsers);
    const std::string user = MechanismText(mechanism, PreviewScope::kCurrentUser);
    EXPECT_EQ(all.find("user"), std::string::npos) << all;
    // The search is case-sensitive, so the upgrade entry's text passes through "per-user" and not
    // through HKEY_CURRENT_USER.
    EXPECT_NE(user.find("user"), std::string::npos) << user;
  }
  EXPECT_EQ(MechanismText(Mechanism::kNothing, PreviewScope::kCurrentUser), "nothing registered");
}

}  // namespace
}  // namespace gdfpack
