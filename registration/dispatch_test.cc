/*
 * Tests which mechanism RegisterGame and UnregisterGame choose and what they return, on simulated
 * Windows 7, Vista and XP machines. Each test writes a module with a GDF that either has or lacks
 * the primary play task, then runs a dispatcher under a trace log. ExplorerCreations boils that
 * log down to a short text such as "2- 1+", which is compared with the expected order of attempts.
 * Other tests inject faults, vary the thread's COM state or call InstallWithExplorer2 directly.
 */
#include "registration/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/base/guid_string.h"
#include "standin/base/unicode.h"
#include "standin/gameux/game_registrations.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/trace_log.h"

namespace {

const char kWithPrimary[] =
    "<GameDefinitionFile><GameDefinition><Name>Primary Game</Name><ExtendedProperties>"
    "<GameTasks><Play><Primary><FileTask path=\"g.exe\"/></Primary></Play></GameTasks>"
    "</ExtendedProperties></GameDefinition></GameDefinitionFile>";
// Has a play task too, but as a plain Task element instead of Primary, so IGameExplorer2 must not
// be asked for.
const char kWithoutPrimary[] =
    "<GameDefinitionFile><GameDefinition><Name>Plain Game</Name><ExtendedProperties>"
    "<GameTasks><Play><Task index=\"1\" name=\"Go\"><FileTask path=\"g.exe\"/></Task></Play>"
    "</GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";

const char16_t kModule[] = u"C:\\Games\\Demo\\game_gdf.dll";
const char16_t kDirectory[] = u"C:\\Games\\Demo\\";

// The trace log shows GUIDs as text, so creations are recognised by searching each logged call for
// these strings.
const std::string kExplorer = standin::Utf16ToUtf8(standin::GuidText(CLSID_GameExplorer));
const std::string kExplorer2Iid = standin::Utf16ToUtf8(standin::GuidText(IID_IGameExplorer2));
const std::string kExplorerIid = standin::Utf16ToUtf8(standin::GuidText(IID_IGameExplorer));

// The Games Explorer interfaces asked for, in order, each with whether the
// creation gave one: "2+" (IGameExplorer2 given), "1-" (IGameExplorer refused).
std::string ExplorerCreations(const testing_support::TraceLog& trace) {
  std::string creations;
  for (const std::string& call : trace.Calls("CoCreateInstance")) {
    // Leaves out creations of other classes, such as the DOM document that the GDF probe makes.
    if (call.find(kExplorer) == std::string::npos) continue;
    if (!creations.empty()) creations += ' ';
    creations += call.find(kExplorer2Iid) != std::string::npos ? '2' : '1';
    // A logged call ends with its result, so the last four characters are " 0x0" just for S_OK.
    // The mark follows that code and not the pointer: a creation that succeeds without giving an
    // interface is also a plus.
    creations += call.substr(call.size() - 4) == " 0x0" ? '+' : '-';
  }
  return creations;
}

class DispatchTest : public testing::Test {
 protected:
  // Called by each test instead of SetUp because the edition and the GDF differ. The machine has
  // to exist before the module is written to it.
  void Start(standin::Edition edition, const char* gdf) {
    standin::MachineSettings settings;
    settings.edition = edition;
    machine_ = std::make_unique<standin::ScopedTestMachine>(settings);
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, gdf));
    ASSERT_EQ(standin::ComInitCount(), 0);
    balance_.Reset();
  }
  void TearDown() override { balance_.ExpectBalanced(); }

  std::unique_ptr<standin::ScopedTestMachine> machine_;
  testing_support::PlatformBalance balance_;
};

// Which interfaces each dispatcher asks for, by GDF and edition.  The
// IGameExplorer2 interface is asked for only for a GDF with the primary play
// task; the first interface given takes the work.
TEST(Dispatch, MechanismByPrimaryTaskAndEdition) {
  // On Vista with a primary task, "2- 1+" means IGameExplorer2 was refused and IGameExplorer
  // given. On XP both are refused, which leaves the registry route. Without a primary task the 2
  // never appears, not even on Windows 7, which offers it.
  struct Case {
    standin::Edition edition;
    bool primary;
    const char* creations;
  } cases[] = {
      {standin::Edition::kWin7, true, "2+"},   {standin::Edition::kVista, true, "2- 1+"},
      {standin::Edition::kXp, true, "2- 1-"},  {standin::Edition::kWin7, false, "1+"},
      {standin::Edition::kVista, false, "1+"}, {standin::Edition::kXp, false, "1-"},
  };
  for (const Case& c : cases) {
    standin::MachineSettings settings;
    settings.edition = c.edition;
    standin::ScopedTestMachine machine(settings);
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, c.primary ? kWithPrimary : kWithoutPrimary));
    std::string what = std::string(standin::EditionName(c.edition)) +
                       (c.primary ? " with primary task" : " without primary task");
    {
      testing_support::TraceLog trace;
      HRESULT result = RegisterGame(kModule, kDirectory);
      EXPECT_EQ(ExplorerCreations(trace), c.creations) << what << ": install";
      EXPECT_EQ(!trace.Calls("IGameExplorer2::InstallGame").empty(),
                std::string(c.creations) == "2+")
          << what;
      // Only the IGameExplorer2 route has its result and registration checked here; for the other
      // routes the test covers just the choice.
      if (std::string(c.creations) == "2+") {
        EXPECT_EQ(result, S_OK) << what;
        EXPECT_TRUE(standin::FindGameRegistration(kModule).has_value()) << what;
      }
    }
    {
      // A new trace, so that the creations made by the installation are not counted again. The
      // same text is expected because removal goes through the same choice.
      testing_support::TraceLog trace;
      HRESULT result = UnregisterGame(kModule);
      EXPECT_EQ(ExplorerCreations(trace), c.creations) << what << ": removal";
      if (std::string(c.creations) == "2+") {
        EXPECT_EQ(result, S_OK) << what;
        EXPECT_FALSE(standin::FindGameRegistration(kModule).has_value()) << what;
      }
    }
    // Whichever route ran, the dispatchers' own COM initialisations have been undone.
    EXPECT_EQ(standin::ComInitCount(), 0) << what;
  }
}

TEST_F(DispatchTest, CreationWithoutInterfacePassesToTheNextMechanism) {
  Start(standin::Edition::kWin7, kWithPrimary);
  testing_support::TraceLog trace;
  // The probe's DOM document is the first creation, IGameExplorer2 the second.
  standin::InjectNoInterface("CoCreateInstance", 1, 1);
  RegisterGame(kModule, kDirectory);
  // The first creation reported success but gave no interface, hence "2+" followed by a second
  // attempt. A dispatcher that trusted the result code would have stopped at the first.
  EXPECT_EQ(ExplorerCreations(trace), "2+ 1+");
  EXPECT_TRUE(trace.Calls("IGameExplorer2::InstallGame").empty());
  EXPECT_EQ(trace.Calls("IGameExplorer::AddGame").size(), 1u);
}

TEST_F(DispatchTest, AFailingGamesExplorerCallIsFinal) {
  Start(standin::Edition::kWin7, kWithPrimary);
  {
    testing_support::TraceLog trace;
    standin::InjectFault("IGameExplorer2::InstallGame", E_ACCESSDENIED);
    EXPECT_EQ(RegisterGame(kModule, kDirectory), E_ACCESSDENIED);
    // Without a "1" in the text, the refused installation did not fall through to IGameExplorer.
    EXPECT_EQ(ExplorerCreations(trace), "2+");
  }
  ASSERT_EQ(RegisterGame(kModule, kDirectory), S_OK);
  {
    testing_support::TraceLog trace;
    standin::InjectFault("IGameExplorer2::UninstallGame", E_UNEXPECTED);
    EXPECT_EQ(UnregisterGame(kModule), E_UNEXPECTED);
    EXPECT_EQ(ExplorerCreations(trace), "2+");
  }
  // The failed removal left the registration in place, so the next call has something to remove
  // and returns S_OK. The one after that finds nothing, and its S_FALSE comes through unchanged.
  EXPECT_TRUE(standin::FindGameRegistration(kModule).has_value());
  // Uninstalling what is not registered is not a failure.
  ASSERT_EQ(UnregisterGame(kModule), S_OK);
  EXPECT_EQ(UnregisterGame(kModule), S_FALSE);
}

TEST_F(DispatchTest, ComStateOfTheCallingThread) {
  Start(standin::Edition::kWin7, kWithPrimary);
  // Initialised beforehand in the same apartment: the dispatcher's own
  // initialisation nests and is balanced.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(RegisterGame(kModule, kDirectory), S_OK);
  EXPECT_EQ(UnregisterGame(kModule), S_OK);
  // The one left is the test's own initialisation. A dispatcher that undid one too many would
  // bring the count to 0.
  EXPECT_EQ(standin::ComInitCount(), 1);
  CoUninitialize();

  // In another apartment: its failure comes back and nothing else happens.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  {
    testing_support::TraceLog trace;
    EXPECT_EQ(RegisterGame(kModule, kDirectory), RPC_E_CHANGED_MODE);
    EXPECT_EQ(UnregisterGame(kModule), RPC_E_CHANGED_MODE);
    EXPECT_TRUE(trace.Calls("CoCreateInstance").empty());
    // The module is not even loaded, so the dispatchers give up before the GDF probe.
    EXPECT_TRUE(trace.Calls("LoadLibraryExW").empty());
  }
  // A failed initialisation adds nothing to the count, so the dispatchers must not call
  // CoUninitialize after it.
  EXPECT_EQ(standin::ComInitCount(), 1);
  CoUninitialize();
}

TEST_F(DispatchTest, ArgumentsAndUnreadableGdf) {
  Start(standin::Edition::kWin7, kWithPrimary);
  {
    testing_support::TraceLog trace;
    EXPECT_EQ(RegisterGame(nullptr, kDirectory), E_INVALIDARG);
    EXPECT_EQ(RegisterGame(kModule, nullptr), E_INVALIDARG);
    EXPECT_EQ(UnregisterGame(nullptr), E_INVALIDARG);
    EXPECT_TRUE(trace.Lines().empty()) << "COM touched before the argument check";
  }
  {
    testing_support::TraceLog trace;
    // The arguments are valid and COM starts, but the probe cannot read a GDF from a missing
    // module. The work ends there, before either interface is asked for.
    EXPECT_EQ(RegisterGame(u"C:\\Games\\absent.dll", kDirectory), E_FAIL);
    EXPECT_EQ(UnregisterGame(u"C:\\Games\\absent.dll"), E_FAIL);
    EXPECT_EQ(ExplorerCreations(trace), "");
  }
  // An empty install directory is passed on as it is.
  EXPECT_EQ(RegisterGame(kModule, u""), S_OK);
  auto registration = standin::FindGameRegistration(kModule);
  ASSERT_TRUE(registration.has_value());
  EXPECT_EQ(registration->gameInstallPath, u"");
  // RegisterGame was called without a scope, so this checks its default argument. The name below
  // comes from the GDF inside the module.
  EXPECT_EQ(registration->installScope, static_cast<std::uint32_t>(GIS_ALL_USERS));
  EXPECT_EQ(registration->name, u"Primary Game");
}

TEST_F(DispatchTest, InstallWithExplorer2CopiesTheTexts) {
  Start(standin::Edition::kWin7, kWithPrimary);
  // InstallWithExplorer2 does not initialise COM itself, unlike the dispatchers, so the test does
  // it before creating the interface.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IGameExplorer2* explorer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer2,
                             reinterpret_cast<void**>(&explorer)),
            S_OK);
  EXPECT_EQ(InstallWithExplorer2(nullptr, explorer, kDirectory), E_INVALIDARG);
  EXPECT_EQ(InstallWithExplorer2(kModule, nullptr, kDirectory), E_INVALIDARG);
  EXPECT_EQ(InstallWithExplorer2(kModule, explorer, nullptr), E_INVALIDARG);
  // Whichever copy cannot be made: E_FAIL, the Games Explorer is not asked
  // to install, and the copy that was made is given back.
  for (int failing = 0; failing < 2; ++failing) {
    testing_support::TraceLog trace;
    const testing_support::PlatformBalance balance;
    // The last argument is how many allocations succeed first: 0 makes the module path's copy
    // fail, 1 the directory's. Both are attempted either way, so each round leaves one good copy
    // to be freed.
    standin::InjectOutOfMemory("SysAllocString", 1, failing);
    EXPECT_EQ(InstallWithExplorer2(kModule, explorer, kDirectory), E_FAIL) << failing;
    // Cleared before the checks, and before the final installation, which needs both copies.
    standin::ClearFaults();
    EXPECT_TRUE(trace.Calls("IGameExplorer2::InstallGame").empty()) << failing;
    EXPECT_FALSE(standin::FindGameRegistration(kModule).has_value()) << failing;
    balance.ExpectBalanced("copy " + std::to_string(failing) + " failing");
  }
  EXPECT_EQ(InstallWithExplorer2(kModule, explorer, kDirectory), S_OK);
  // InstallWithExplorer2 only borrows the interface, so the reference is still the test's to
  // release, and this has to happen while COM is initialised.
  explorer->Release();
  CoUninitialize();
}

}  // namespace
