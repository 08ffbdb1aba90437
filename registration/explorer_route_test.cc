#include "registration/explorer_route.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "standin/files/paths.h"
#include "standin/gameux/game_registrations.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/task_tree.h"
#include "tests/testing/trace_log.h"

namespace {

using testing_support::CommonTaskFolder;
using testing_support::Exists;
using testing_support::ReadTaskTree;

const char16_t kModule[] = u"C:\\Games\\Demo\\game_gdf.dll";
const char16_t kInstall[] = u"C:\\Games\\Demo\\";
// Fixed, so that a test can name the task folder and the ID's text in the trace beforehand; an ID
// obtained through AddGame has to be read back from the registration.
const GUID kEarlier = {0x0BADF00D, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
// One primary play task and one support task: a complete installation therefore leaves two
// shortcuts.
const char kGdf[] =
    "<GameDefinitionFile><GameDefinition><Name>Demo</Name><ExtendedProperties><GameTasks>"
    "<Play><Primary><FileTask path=\"g.exe\"/></Primary></Play>"
    "<Support><Task name=\"Web\" index=\"0\"><URLTask Link=\"https://www.example.com\"/></Task>"
    "</Support></GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";

// The route on a fresh Windows Vista machine, with the caller's COM and the
// Games Explorer interface it lends.
class ExplorerRouteTest : public testing::Test {
 protected:
  static standin::MachineSettings Settings(bool blockGames) {
    standin::MachineSettings settings;
    settings.edition = standin::Edition::kVista;
    settings.blockGames = blockGames;
    return settings;
  }
  // Called by each test rather than from SetUp, because the access setting must be chosen before
  // the machine exists. The balance is reset between CoInitializeEx and CoCreateInstance, so the
  // interface reference falls within what TearDown checks.
  void Start(bool blockGames = false) {
    machine_ = std::make_unique<standin::ScopedTestMachine>(Settings(blockGames));
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, kGdf));
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    balance_.Reset();
    ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                               reinterpret_cast<void**>(&explorer_)),
              S_OK);
  }
  // The interface goes back before the balance is checked, and before CoUninitialize, after which
  // it could no longer be used.
  void TearDown() override {
    if (explorer_) explorer_->Release();
    if (machine_) {
      balance_.ExpectBalanced();  // the caller's own COM initialisation included
      CoUninitialize();
    }
  }
  std::optional<GUID> RegisteredId() {
    auto registration = standin::FindGameRegistration(kModule);
    return registration ? std::optional<GUID>(registration->instanceId) : std::nullopt;
  }

  // Declared first and so destroyed last, after the balance that was taken on it.
  std::unique_ptr<standin::ScopedTestMachine> machine_;
  IGameExplorer* explorer_ = nullptr;
  testing_support::PlatformBalance balance_;
};

TEST_F(ExplorerRouteTest, InstallRegistersThenWritesTheTasks) {
  Start();
  EXPECT_EQ(InstallWithExplorer(explorer_, kInstall, kModule), S_OK);
  // The ID is copied here because the folder check after the removal still needs it, when the
  // registration is gone.
  auto id = RegisteredId();
  ASSERT_TRUE(id.has_value());
  auto tree = ReadTaskTree(CommonTaskFolder(*id));
  EXPECT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree["SupportTasks/0/Web.lnk"], "https://www.example.com | - | -");

  EXPECT_EQ(RemoveWithExplorer(kModule, explorer_), S_OK);
  EXPECT_FALSE(RegisteredId().has_value());
  EXPECT_FALSE(Exists(CommonTaskFolder(*id)));
}

TEST_F(ExplorerRouteTest, FailuresBeforeTheTasks) {
  Start();
  struct Case {
    const char* site;
    HRESULT armed;
    HRESULT result;
  } cases[] = {
      {"IGameExplorer::VerifyAccess", E_UNEXPECTED, E_UNEXPECTED},
      {"IGameExplorer::AddGame", E_ACCESSDENIED, E_ACCESSDENIED},
  };
  // Either failure returns before CreateGameTasks, hence no shortcut is saved; the fault is
  // cleared so that it cannot reach the next case.
  for (const Case& c : cases) {
    testing_support::TraceLog trace;
    standin::InjectFault(c.site, c.armed);
    EXPECT_EQ(InstallWithExplorer(explorer_, kInstall, kModule), c.result) << c.site;
    EXPECT_TRUE(trace.Calls("IPersistFile::Save").empty()) << c.site;
    EXPECT_FALSE(RegisteredId().has_value()) << c.site;
    standin::ClearFaults();
  }
  // A text copy that cannot be made, whichever it is: E_FAIL, nothing is
  // registered, no task shortcut is written and the copy that was made is
  // given back.
  for (int failing = 0; failing < 2; ++failing) {
    testing_support::TraceLog trace;
    const testing_support::PlatformBalance balance;
    // `failing` is the number of allocations let through first: 0 fails the module path's copy, 1
    // the directory's. Both are requested before either is checked, so one copy exists in each
    // round and must be freed.
    standin::InjectOutOfMemory("SysAllocString", 1, failing);
    EXPECT_EQ(InstallWithExplorer(explorer_, kInstall, kModule), E_FAIL) << failing;
    standin::ClearFaults();
    EXPECT_FALSE(RegisteredId().has_value()) << failing;
    EXPECT_TRUE(trace.Calls("IPersistFile::Save").empty()) << failing;
    balance.ExpectBalanced("copy " + std::to_string(failing) + " failing");
  }
  EXPECT_EQ(InstallWithExplorer(nullptr, kInstall, kModule), E_INVALIDARG);
  EXPECT_EQ(InstallWithExplorer(explorer_, nullptr, kModule), E_INVALIDARG);
  EXPECT_EQ(InstallWithExplorer(explorer_, kInstall, nullptr), E_INVALIDARG);
  EXPECT_EQ(RemoveWithExplorer(nullptr, explorer_), E_INVALIDARG);
  EXPECT_EQ(RemoveWithExplorer(kModule, nullptr), E_INVALIDARG);
}

TEST_F(ExplorerRouteTest, WithoutAccessTheGameIsNotAddedButItsTasksAreTried) {
  Start(/*blockGames=*/true);
  {
    testing_support::TraceLog trace;
    // The tasks find no registration: the primary task fails at the lookup.
    EXPECT_EQ(InstallWithExplorer(explorer_, kInstall, kModule), E_FAIL);
    // VerifyAccess itself succeeded, so the E_FAIL above comes from the tasks and not from the
    // access check.
    EXPECT_TRUE(trace.Calls("IGameExplorer::AddGame").empty());
    EXPECT_FALSE(RegisteredId().has_value());
  }
  // Registered from before: the tasks are written under that registration.
  standin::GameRegistration earlier;
  earlier.instanceId = kEarlier;
  earlier.gdfBinaryPath = kModule;
  earlier.installScope = GIS_ALL_USERS;
  ASSERT_TRUE(standin::StoreGameRegistration(earlier));
  // Access is still blocked: S_OK is the tasks' own result, with the ID found by the module path.
  EXPECT_EQ(InstallWithExplorer(explorer_, kInstall, kModule), S_OK);
  EXPECT_EQ(ReadTaskTree(CommonTaskFolder(kEarlier)).size(), 2u);
}

TEST_F(ExplorerRouteTest, RemovalOfWhatIsNotRegistered) {
  Start();
  // Another game's folder stays untouched.
  std::string other;
  // std::filesystem works on the host's paths, so the Windows path is translated first.
  ASSERT_TRUE(standin::WindowsToHostPath(CommonTaskFolder(kEarlier), &other));
  std::filesystem::create_directories(other);
  testing_support::TraceLog trace;
  EXPECT_EQ(RemoveWithExplorer(kModule, explorer_), E_FAIL);
  EXPECT_TRUE(trace.Calls("IGameExplorer::RemoveGame").empty());
  // No deletion is even attempted, since without an ID there is no folder to name.
  EXPECT_TRUE(trace.Calls("SHFileOperationW").empty());
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(ExplorerRouteTest, RemovalOfARegisteredGameWhoseFoldersAreGone) {
  Start();
  standin::GameRegistration earlier;
  earlier.instanceId = kEarlier;
  earlier.gdfBinaryPath = kModule;
  earlier.installScope = GIS_ALL_USERS;
  ASSERT_TRUE(standin::StoreGameRegistration(earlier));
  testing_support::TraceLog trace;
  // The registration was stored without any tasks being made; a missing folder does not count as a
  // failure and RemoveGame is still reached.
  EXPECT_EQ(RemoveWithExplorer(kModule, explorer_), S_OK);
  auto removals = trace.Calls("IGameExplorer::RemoveGame");
  ASSERT_EQ(removals.size(), 1u);
  // kEarlier as text: 0x1 is padded to 0001, and the eight last bytes split into 0304 and
  // 05060708090A.
  EXPECT_NE(removals[0].find("{0BADF00D-0001-0002-0304-05060708090A}"), std::string::npos);
  EXPECT_FALSE(RegisteredId().has_value());
  // A failing RemoveGame is the result; the folders are gone by then.
  ASSERT_TRUE(standin::StoreGameRegistration(earlier));
  standin::InjectFault("IGameExplorer::RemoveGame", E_ACCESSDENIED);
  EXPECT_EQ(RemoveWithExplorer(kModule, explorer_), E_ACCESSDENIED);
}

}  // namespace
