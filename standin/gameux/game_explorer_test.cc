/*
 * Drives the Games Explorer through COM on a simulated machine and checks what a call returns
 * together with what it leaves registered. An Explorer fixture sets up the machine, its modules
 * and COM, and most tests build one for each table row, so registrations do not carry over between
 * rows. The rows hold their call as a function that folds extra checks, such as a comparison of
 * instance IDs, into the one HRESULT compared. Registrations are read back through the
 * registration functions instead of the interfaces, so a wrong result and a wrong side effect show
 * up separately. Users, elevation and language are machine settings, which the explorer object
 * reads during its calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/gameux/explorer_tasks.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/machine.h"
#include "standin/machine/user_accounts.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/scoped_bstr.h"

namespace {

// Win32 error 2 wrapped as an HRESULT, 0x80070002. RemoveGame and UpdateGame give it for an ID the
// caller cannot see, and UpdateGame and the access methods for a module that is gone.
// UninstallGame differs: a path with no registration is S_FALSE, a success code.
const HRESULT kFileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr char16_t kRegistered[] = u"C:\\Games\\Registered\\gdf.dll";
constexpr char16_t kReadable[] = u"C:\\Games\\Readable\\gdf.dll";  // never registered
constexpr char16_t kMissing[] = u"C:\\Games\\Missing\\gdf.dll";
constexpr char16_t kNotModule[] = u"C:\\Games\\Text\\gdf.dll";
constexpr char16_t kFolder[] = u"C:\\Games\\Registered\\";
// No game gets this ID from AddGame in these tests. EditionAndElevation stores one under it by
// hand, and there it is a known ID.
constexpr GUID kUnknownId = {
    0x8C1B0E1A, 0x5D5C, 0x4C4B, {0x9E, 0x57, 0x3A, 0x3B, 0x1E, 0x7F, 0x0D, 0x42}};

// The definition stands between two newlines, so the root's first child node is white space even
// in the plainest case. A GDF with another root element has to be written out in full without this
// helper.
std::string Gdf(const std::string& definition) {
  return "<?xml version=\"1.0\"?>\n<GameDefinitionFile "
         "xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">\n" +
         definition + "\n</GameDefinitionFile>\n";
}

const std::string kValidGdf =
    Gdf("<GameDefinition gameID=\"{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}\"><Name>Registered</Name>"
        "</GameDefinition>");

using testing_support::Bstr;

// A machine of the given settings holding one game registered for all users
// (kRegistered), a readable module nobody registered, and a text file where a
// module should be; COM initialised and both interfaces at hand.
class Explorer {
 public:
  // The machine is built in the initialiser list because the modules written and the COM calls
  // made in the body need it. A failed step is recorded with EXPECT and construction goes on, so
  // tests check the pointers before using them.
  explicit Explorer(const standin::MachineSettings& settings) : machine_(settings) {
    EXPECT_TRUE(gdf_fixture::WriteModuleAt(kRegistered, kValidGdf));
    EXPECT_TRUE(gdf_fixture::WriteModuleAt(kReadable, kValidGdf));
    // A real module is written first and its content then replaced. An output stream creates no
    // folders, so the first write is what makes the path usable. What remains is a well-formed GDF
    // as plain text, which fails for want of a module around it and not for its XML.
    EXPECT_TRUE(gdf_fixture::WriteModuleAt(kNotModule, kValidGdf));
    std::string host;
    EXPECT_TRUE(standin::WindowsToHostPath(kNotModule, &host));
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // method reads it.
    std::ofstream(host, std::ios::trunc) << kValidGdf;

    // S_OK and not merely success: S_FALSE would mean that COM was still initialised on this
    // thread, that is, an earlier CoUninitialize was missed.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    // The result is not checked because Vista answers E_NOINTERFACE here and leaves second null.
    // Tests that need IGameExplorer2 assert on the pointer themselves.
    if (first) first->QueryInterface(IID_IGameExplorer2, reinterpret_cast<void**>(&second));
    // Registering for all users needs elevation, so on a machine that is not elevated this step is
    // left out: nothing is registered and registeredId stays GUID_NULL.
    if (first && settings.elevated) {
      Bstr path(kRegistered), folder(kFolder);
      EXPECT_EQ(first->AddGame(path, folder, GIS_ALL_USERS, &registeredId), S_OK);
    }
  }
  // The interfaces go before CoUninitialize, and both before machine_, which as a member is
  // destroyed only after this body has run.
  ~Explorer() {
    if (second) second->Release();
    if (first) first->Release();
    CoUninitialize();
  }

  // Both pointers are owned references to the same object, each released once in the destructor.
  // Tests borrow them and must not release them.
  IGameExplorer* first = nullptr;
  IGameExplorer2* second = nullptr;
  GUID registeredId = GUID_NULL;

 private:
  standin::ScopedTestMachine machine_;
};

standin::MachineSettings Settings(standin::Edition edition, bool elevated = true,
                                  bool blockGames = false) {
  standin::MachineSettings settings;
  settings.edition = edition;
  settings.elevated = elevated;
  settings.blockGames = blockGames;
  return settings;
}

// The registered modules' paths, sorted.
std::vector<std::string> RegisteredModules() {
  std::vector<std::string> modules;
  for (const auto& game : standin::ListGameRegistrations()) {
    modules.push_back(standin::Utf16ToUtf8(game.gdfBinaryPath));
  }
  std::sort(modules.begin(), modules.end());
  return modules;
}

const std::string kJustRegistered = standin::Utf16ToUtf8(kRegistered);

// Asks the same question through either interface. The answer is preset to 2, which is neither
// TRUE (1) nor FALSE (0), so a failing call that wrote to its out argument would be noticed.
HRESULT Access(Explorer& e, const char16_t* module, bool second, BOOL* hasAccess) {
  Bstr path(module);
  *hasAccess = 2;  // neither answer
  return second ? e.second->CheckAccess(path, hasAccess) : e.first->VerifyAccess(path, hasAccess);
}

// Every method on a registered game, an unknown one and modules that cannot
// be read, each on a fresh machine: its result and the registrations left.
TEST(GameExplorer, EveryMethodOnRegisteredUnknownAndUnreadableInput) {
  const auto win7 = Settings(standin::Edition::kWin7);
  const std::vector<std::string> unchanged = {kJustRegistered};
  const std::vector<std::string> none = {};
  const struct {
    const char* what;
    standin::MachineSettings settings;
    // Where a case also has to check an ID, the function returns E_UNEXPECTED on a mismatch. No
    // row expects that code, so one comparison of results covers both.
    std::function<HRESULT(Explorer&)> call;
    HRESULT result;
    std::vector<std::string> left;
  } cases[] = {
      {"AddGame registered again keeps its ID", win7,
       [](Explorer& e) {
         Bstr path(kRegistered), folder(kFolder);
         GUID id = GUID_NULL;
         HRESULT hr = e.first->AddGame(path, folder, GIS_ALL_USERS, &id);
         return IsEqualGUID(id, e.registeredId) ? hr : E_UNEXPECTED;
       },
       S_OK, unchanged},
      {"AddGame readable",
       win7,
       [](Explorer& e) {
         Bstr path(kReadable), folder(kFolder);
         GUID id = GUID_NULL;
         HRESULT hr = e.first->AddGame(path, folder, GIS_CURRENT_USER, &id);
         return IsEqualGUID(id, GUID_NULL) ? E_UNEXPECTED : hr;
       },
       S_OK,
       {standin::Utf16ToUtf8(kReadable), kJustRegistered}},
      // A new registration needs a new instance ID: without the random
      // source there is none, and nothing is registered.  A module
      // registered again keeps its ID and needs none.
      {"AddGame readable, random source failing", win7,
       [](Explorer& e) {
         // The fault is armed with E_ABORT while the row expects E_FAIL, which shows that the
         // random source's own code does not reach the caller. The ID must also still be
         // GUID_NULL, because Register fills it only after the registration is stored.
         standin::InjectFault("RtlGenRandom", E_ABORT);
         Bstr path(kReadable), folder(kFolder);
         GUID id = GUID_NULL;
         HRESULT hr = e.first->AddGame(path, folder, GIS_ALL_USERS, &id);
         return IsEqualGUID(id, GUID_NULL) ? hr : E_UNEXPECTED;
       },
       E_FAIL, unchanged},
      {"InstallGame readable, random source failing", win7,
       [](Explorer& e) {
         standin::InjectFault("RtlGenRandom", E_ABORT);
         return e.second->InstallGame(kReadable, kFolder, GIS_CURRENT_USER);
       },
       E_FAIL, unchanged},
      {"AddGame registered again, random source failing", win7,
       [](Explorer& e) {
         // The failing source does not matter here: Register finds the module in the same scope,
         // takes over its ID and does not ask for a new one.
         standin::InjectFault("RtlGenRandom", E_ABORT);
         Bstr path(kRegistered), folder(kFolder);
         GUID id = GUID_NULL;
         HRESULT hr = e.first->AddGame(path, folder, GIS_ALL_USERS, &id);
         return IsEqualGUID(id, e.registeredId) ? hr : E_UNEXPECTED;
       },
       S_OK, unchanged},
      {"AddGame missing", win7,
       [](Explorer& e) {
         Bstr path(kMissing), folder(kFolder);
         GUID id = GUID_NULL;
         // Register turns a failed read of the module into E_FAIL whatever the cause. The same
         // missing path gives VerifyAccess the file-not-found code, since Access passes the read's
         // result on.
         return e.first->AddGame(path, folder, GIS_ALL_USERS, &id);
       },
       E_FAIL, unchanged},
      {"AddGame not a module", win7,
       [](Explorer& e) {
         Bstr path(kNotModule), folder(kFolder);
         GUID id = GUID_NULL;
         return e.first->AddGame(path, folder, GIS_ALL_USERS, &id);
       },
       E_FAIL, unchanged},
      {"AddGame without an ID to fill", win7,
       [](Explorer& e) {
         Bstr path(kReadable), folder(kFolder);
         return e.first->AddGame(path, folder, GIS_ALL_USERS, nullptr);
       },
       E_INVALIDARG, unchanged},
      {"AddGame not installed", win7,
       [](Explorer& e) {
         Bstr path(kReadable), folder(kFolder);
         GUID id = GUID_NULL;
         // Only the current-user and all-users scopes pass the argument check, though
         // GIS_NOT_INSTALLED is a value of the same enumeration.
         return e.first->AddGame(path, folder, GIS_NOT_INSTALLED, &id);
       },
       E_INVALIDARG, unchanged},
      {"AddGame for all users, not elevated", Settings(standin::Edition::kWin7, false),
       [](Explorer& e) {
         Bstr path(kReadable), folder(kFolder);
         GUID id = GUID_NULL;
         // Refused before the module is read. The expected list is empty because the fixture, not
         // elevated either, could not register its own game.
         return e.first->AddGame(path, folder, GIS_ALL_USERS, &id);
       },
       E_ACCESSDENIED, none},
      {"RemoveGame registered", win7,
       [](Explorer& e) { return e.first->RemoveGame(e.registeredId); }, S_OK, none},
      {"RemoveGame unknown", win7, [](Explorer& e) { return e.first->RemoveGame(kUnknownId); },
       kFileNotFound, unchanged},
      {"UpdateGame registered", win7,
       [](Explorer& e) { return e.first->UpdateGame(e.registeredId); }, S_OK, unchanged},
      {"UpdateGame unknown", win7, [](Explorer& e) { return e.first->UpdateGame(kUnknownId); },
       kFileNotFound, unchanged},
      {"UpdateGame registered, module gone", win7,
       [](Explorer& e) {
         std::string host;
         standin::WindowsToHostPath(kRegistered, &host);
         // The module disappears after it was registered. Update reads before it stores, so the
         // failed read leaves the old registration as it was.
         std::filesystem::remove(host);
         return e.first->UpdateGame(e.registeredId);
       },
       kFileNotFound, unchanged},
      {"InstallGame registered", win7,
       [](Explorer& e) { return e.second->InstallGame(kRegistered, kFolder, GIS_ALL_USERS); }, S_OK,
       unchanged},
      {"InstallGame missing", win7,
       [](Explorer& e) { return e.second->InstallGame(kMissing, kFolder, GIS_ALL_USERS); }, E_FAIL,
       unchanged},
      {"InstallGame not a module", win7,
       [](Explorer& e) { return e.second->InstallGame(kNotModule, kFolder, GIS_ALL_USERS); },
       E_FAIL, unchanged},
      {"UninstallGame registered, path in another case", win7,
       [](Explorer& e) { return e.second->UninstallGame(u"c:\\GAMES\\registered\\GDF.DLL"); }, S_OK,
       none},
      {"UninstallGame unknown", win7,
       [](Explorer& e) { return e.second->UninstallGame(kReadable); }, S_FALSE, unchanged},
      {"UninstallGame missing", win7, [](Explorer& e) { return e.second->UninstallGame(kMissing); },
       S_FALSE, unchanged},
      {"UninstallGame no path", win7, [](Explorer& e) { return e.second->UninstallGame(nullptr); },
       E_INVALIDARG, unchanged},
  };
  for (const auto& c : cases) {
    Explorer explorer(c.settings);
    // ASSERT leaves the whole test, not just this row, because the calls below would go through a
    // null pointer.
    ASSERT_TRUE(explorer.first && explorer.second) << c.what;
    EXPECT_EQ(c.call(explorer), c.result) << c.what;
    EXPECT_EQ(RegisteredModules(), c.left) << c.what;
  }
}

// VerifyAccess and CheckAccess read the GDF: parental controls judge the
// game by it.
TEST(GameExplorer, AccessIsJudgedOnAReadableGdf) {
  const struct {
    const char* what;
    bool blockGames;
    const char16_t* module;
    HRESULT result;
    // A value of 2 is the preset of Access still standing: the call failed and left the answer
    // untouched.
    BOOL access;
  } cases[] = {
      {"registered", false, kRegistered, S_OK, TRUE},
      {"readable", false, kReadable, S_OK, TRUE},
      {"blocked", true, kReadable, S_OK, FALSE},
      {"missing", false, kMissing, kFileNotFound, 2},
      {"not a module", false, kNotModule, HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND), 2},
  };
  for (const auto& c : cases) {
    // Only kRegistered is registered, yet kReadable gets the same answer. Access is decided by
    // whether the GDF can be read and by the machine's blockGames setting, not by registration.
    Explorer explorer(Settings(standin::Edition::kWin7, true, c.blockGames));
    ASSERT_TRUE(explorer.first && explorer.second) << c.what;
    for (bool second : {false, true}) {
      BOOL hasAccess = 0;
      EXPECT_EQ(Access(explorer, c.module, second, &hasAccess), c.result) << c.what << second;
      EXPECT_EQ(hasAccess, c.access) << c.what << second;
    }
    Bstr path(c.module);
    // The null out argument is rejected before the module is read, so even the missing module
    // gives E_INVALIDARG here and not its own read error.
    EXPECT_EQ(explorer.first->VerifyAccess(path, nullptr), E_INVALIDARG) << c.what;
    EXPECT_EQ(explorer.second->CheckAccess(c.module, nullptr), E_INVALIDARG) << c.what;
  }
}

// What AddGame and InstallGame refuse in a GDF's own content.  Wine's Games
// Explorer, measured by the conformance program, refuses the same where it
// answers at all: it reads the definition from the root's first child
// whatever that child's name, and stops the process on a document whose
// first child holds no Name; here both are refused.
TEST(GameExplorer, RegistrationJudgesTheGdf) {
  const struct {
    const char* what;
    // Most rows go through Gdf; the row with another root element spells out its document to show
    // that the root's name is not judged. What counts is the root's first child: white space
    // before it is skipped, while text, a comment or another element in its place means there is
    // no definition. A gameID may be absent, but one that is present must be a GUID in braces.
    std::string gdf;
    HRESULT result;
  } cases[] = {
      {"braced, upper case", kValidGdf, S_OK},
      {"braced, lower case",
       Gdf("<GameDefinition gameID=\"{6b1a3f6e-2e4d-4c63-9a55-0b8e5d7a1c03}\"/>"), S_OK},
      {"no gameID", Gdf("<GameDefinition><Name>x</Name></GameDefinition>"), S_OK},
      {"white space before the definition",
       Gdf("\n\t  \r\n<GameDefinition gameID=\"{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}\"/>"), S_OK},
      {"another root element",
       "<Games><GameDefinition gameID=\"{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}\"/></Games>", S_OK},
      {"gameID without braces",
       Gdf("<GameDefinition gameID=\"6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03\"/>"), CO_E_CLASSSTRING},
      {"gameID not a GUID",
       Gdf("<GameDefinition gameID=\"{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1CXY}\"/>"),
       CO_E_CLASSSTRING},
      {"gameID after a space",
       Gdf("<GameDefinition gameID=\" {6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}\"/>"),
       CO_E_CLASSSTRING},
      {"gameID empty", Gdf("<GameDefinition gameID=\"\"/>"), CO_E_CLASSSTRING},
      {"no GameDefinition", Gdf("<Name>x</Name>"), E_NOINTERFACE},
      {"empty root", Gdf(""), E_NOINTERFACE},
      {"comment first", Gdf("<!-- x --><GameDefinition/>"), E_NOINTERFACE},
      {"another element first", Gdf("<Description/><GameDefinition/>"), E_NOINTERFACE},
      {"text first", Gdf("x<GameDefinition/>"), E_NOINTERFACE},
      {"definition one level down", Gdf("<Games><GameDefinition/></Games>"), E_NOINTERFACE},
      {"definition under another name",
       Gdf("<GameDefinitions gameID=\"{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}\"/>"), E_NOINTERFACE},
      {"not well formed", Gdf("<GameDefinition>"), E_FAIL},
  };
  for (const auto& c : cases) {
    Explorer explorer(Settings(standin::Edition::kWin7));
    ASSERT_TRUE(explorer.first && explorer.second) << c.what;
    // Replaces the valid module the fixture put at this path, so the row's GDF is the one judged.
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kReadable, c.gdf)) << c.what;
    Bstr path(kReadable), folder(kFolder);
    GUID id = GUID_NULL;
    EXPECT_EQ(explorer.first->AddGame(path, folder, GIS_ALL_USERS, &id), c.result) << c.what;
    // The fixture's own game accounts for one registration, so an accepted GDF makes two and a
    // refused one leaves one.
    EXPECT_EQ(RegisteredModules().size(), SUCCEEDED(c.result) ? 2u : 1u) << c.what;
    // Removing the game first matters for the InstallGame below: with the module still registered
    // it would take the update path, which reads the GDF without judging it. The result also
    // confirms whether AddGame had registered anything.
    EXPECT_EQ(explorer.second->UninstallGame(kReadable), SUCCEEDED(c.result) ? S_OK : S_FALSE)
        << c.what;
    EXPECT_EQ(explorer.second->InstallGame(kReadable, kFolder, GIS_ALL_USERS), c.result) << c.what;
    EXPECT_EQ(RegisteredModules().size(), SUCCEEDED(c.result) ? 2u : 1u) << c.what;
  }
}

// The edition decides which interfaces there are; a standard user removes
// no game registered for all users.
TEST(GameExplorer, EditionAndElevation) {
  {
    // This Explorer has its own block so that its machine and its COM initialisation are gone
    // before the next machine is set up.
    Explorer vista(Settings(standin::Edition::kVista));
    EXPECT_NE(vista.first, nullptr);
    EXPECT_EQ(vista.second, nullptr);
  }
  standin::ScopedTestMachine xp(Settings(standin::Edition::kXp));
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  void* object = nullptr;
  // The test fixes no particular error code, only that creation does not succeed and hands out no
  // object.
  EXPECT_NE(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer,
                             &object),
            S_OK);
  EXPECT_EQ(object, nullptr);
  // Balances the call above; the Explorer that follows initialises COM on the same thread and
  // expects S_OK, not S_FALSE.
  CoUninitialize();

  Explorer standard(Settings(standin::Edition::kWin7, false));
  // Stored directly, because AddGame would refuse an all-users game on this machine. The owner is
  // left empty, and that is what marks a registration as machine-wide and makes both removals
  // below need elevation.
  standin::GameRegistration game;
  game.instanceId = kUnknownId;
  game.gdfBinaryPath = kRegistered;
  game.installScope = GIS_ALL_USERS;
  ASSERT_TRUE(standin::StoreGameRegistration(game));
  EXPECT_EQ(standard.first->RemoveGame(kUnknownId), E_ACCESSDENIED);
  EXPECT_EQ(standard.second->UninstallGame(kRegistered), E_ACCESSDENIED);
  EXPECT_EQ(RegisteredModules(), std::vector<std::string>{kJustRegistered});
}

// A module alice registers for herself (kMine), beside the game registered
// for all users (kRegistered).
constexpr char16_t kMine[] = u"C:\\Games\\Mine\\gdf.dll";

// Makes `user` the machine's user, elevated or not.
void BecomeUser(const char* user, bool elevated) {
  // Starts from the current settings so that edition and language survive the switch. The explorer
  // object keeps no settings of its own, so one created earlier acts for the new user from its
  // next call.
  standin::MachineSettings settings = standin::ReadSettings();
  settings.user = user;
  settings.elevated = elevated;
  standin::WriteSettings(settings);
}

// Every registration on the machine as "OWNER FOLDER" ("all" for all users,
// the folder holding the module), sorted.
std::vector<std::string> RegistrationsByOwner() {
  // Reads the whole machine's list, not the current user's view, so a change made to somebody
  // else's registration cannot go unseen.
  std::vector<std::string> found;
  for (const auto& game : standin::ListAllGameRegistrations()) {
    const std::string path = standin::Utf16ToUtf8(game.gdfBinaryPath);
    // For C:\Games\Mine\gdf.dll the last backslash is at 13 and the one before it at 8, so the
    // folder is the 13 - 8 - 1 = 4 characters from 9, "Mine". The path needs at least two
    // backslashes, which all the modules here have.
    const std::size_t end = path.rfind('\\');
    const std::string folder =
        path.substr(path.rfind('\\', end - 1) + 1, end - path.rfind('\\', end - 1) - 1);
    // An owner SID that belongs to no known account shows as "?", so the comparison fails with a
    // readable list instead of throwing.
    found.push_back((game.owner.empty() ? "all" : standin::UserOfSid(game.owner).value_or("?")) +
                    " " + folder);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Registrations for one user and for all users, with two users on one
// machine: each method as alice (who registered kMine for herself) and as
// bob, elevated or not.  Its result and every registration left.
TEST(GameExplorer, ScopesAndUsers) {
  struct Ids {
    GUID all = GUID_NULL;    // kRegistered's, for all users
    GUID alice = GUID_NULL;  // kMine's, alice's own
  };
  // Clears the ID before the call, which lets the rows declare theirs uninitialised and still tell
  // an ID that was filled from one left alone.
  auto add = [](Explorer& e, const char16_t* module, GAME_INSTALL_SCOPE scope, GUID* id) {
    Bstr path(module), folder(kFolder);
    *id = GUID_NULL;
    return e.first->AddGame(path, folder, scope, id);
  };
  const std::vector<std::string> unchanged = {"alice Mine", "all Registered"};
  const struct {
    const char* what;
    const char* user;
    bool elevated;
    std::function<HRESULT(Explorer&, const Ids&)> call;
    HRESULT result;
    std::vector<std::string> left;
  } cases[] = {
      // One's own registrations need no elevation.
      {"AddGame for herself",
       "alice",
       false,
       [&](Explorer& e, const Ids&) {
         GUID id;
         return add(e, kReadable, GIS_CURRENT_USER, &id);
       },
       S_OK,
       {"alice Mine", "alice Readable", "all Registered"}},
      {"InstallGame for herself",
       "alice",
       false,
       [](Explorer& e, const Ids&) {
         return e.second->InstallGame(kReadable, kFolder, GIS_CURRENT_USER);
       },
       S_OK,
       {"alice Mine", "alice Readable", "all Registered"}},
      {"AddGame of her game again keeps its ID", "alice", false,
       [&](Explorer& e, const Ids& ids) {
         GUID id;
         HRESULT hr = add(e, kMine, GIS_CURRENT_USER, &id);
         return IsEqualGUID(id, ids.alice) ? hr : E_UNEXPECTED;
       },
       S_OK, unchanged},
      {"UpdateGame of her game", "alice", false,
       [](Explorer& e, const Ids& ids) { return e.first->UpdateGame(ids.alice); }, S_OK, unchanged},
      {"RemoveGame of her game",
       "alice",
       false,
       [](Explorer& e, const Ids& ids) {
         // The first removal must give S_OK or the row fails with E_UNEXPECTED; the second then
         // shows that the ID is no longer known.
         HRESULT hr = e.first->RemoveGame(ids.alice);
         return hr == S_OK ? e.first->RemoveGame(ids.alice) : E_UNEXPECTED;
       },
       kFileNotFound,
       {"all Registered"}},
      {"UninstallGame of her game",
       "alice",
       false,
       [](Explorer& e, const Ids&) {
         HRESULT hr = e.second->UninstallGame(kMine);
         return hr == S_OK ? e.second->UninstallGame(kMine) : E_UNEXPECTED;
       },
       S_FALSE,
       {"all Registered"}},
      // The all-users game is machine-wide: a standard user changes nothing of it.
      {"RemoveGame for all users, not elevated", "alice", false,
       [](Explorer& e, const Ids& ids) { return e.first->RemoveGame(ids.all); }, E_ACCESSDENIED,
       unchanged},
      {"UninstallGame for all users, not elevated", "alice", false,
       [](Explorer& e, const Ids&) { return e.second->UninstallGame(kRegistered); }, E_ACCESSDENIED,
       unchanged},
      {"UpdateGame for all users, not elevated", "alice", false,
       [](Explorer& e, const Ids& ids) { return e.first->UpdateGame(ids.all); }, E_ACCESSDENIED,
       unchanged},
      {"InstallGame over all users' game, not elevated", "alice", false,
       [](Explorer& e, const Ids&) {
         // The scope asked for does not help: the lookup finds the all-users registration, so this
         // is an update of machine-wide data and needs elevation.
         return e.second->InstallGame(kRegistered, kFolder, GIS_CURRENT_USER);
       },
       E_ACCESSDENIED, unchanged},
      // InstallGame of a module the caller sees registered updates it, in its scope.
      {"InstallGame for herself over all users' game", "alice", true,
       [](Explorer& e, const Ids&) {
         return e.second->InstallGame(kRegistered, kFolder, GIS_CURRENT_USER);
       },
       S_OK, unchanged},
      {"InstallGame for all users over her game", "alice", true,
       [](Explorer& e, const Ids&) { return e.second->InstallGame(kMine, kFolder, GIS_ALL_USERS); },
       S_OK, unchanged},
      // AddGame of a module held in the other scope fails.
      {"AddGame for all users over her game", "alice", true,
       [&](Explorer& e, const Ids&) {
         GUID id;
         HRESULT hr = add(e, kMine, GIS_ALL_USERS, &id);
         return IsEqualGUID(id, GUID_NULL) ? hr : E_UNEXPECTED;
       },
       E_FAIL, unchanged},
      {"AddGame for herself over all users' game", "alice", false,
       [&](Explorer& e, const Ids&) {
         GUID id;
         // Elevation is not what fails here, since the current-user scope does not ask for it. The
         // module is found in her view with an empty owner, which is the other scope.
         return add(e, kRegistered, GIS_CURRENT_USER, &id);
       },
       E_FAIL, unchanged},
      {"AddGame for all users over alice's game", "bob", true,
       [&](Explorer& e, const Ids&) {
         GUID id;
         return add(e, kMine, GIS_ALL_USERS, &id);
       },
       E_FAIL, unchanged},
      {"InstallGame for all users over alice's game", "bob", true,
       [](Explorer& e, const Ids&) { return e.second->InstallGame(kMine, kFolder, GIS_ALL_USERS); },
       E_FAIL, unchanged},
      {"AddGame for all users again keeps its ID", "bob", true,
       [&](Explorer& e, const Ids& ids) {
         GUID id;
         HRESULT hr = add(e, kRegistered, GIS_ALL_USERS, &id);
         return IsEqualGUID(id, ids.all) ? hr : E_UNEXPECTED;
       },
       S_OK, unchanged},
      // Another user's registration is not there for bob; his own is his.
      {"alice's game unseen", "bob", false,
       [](Explorer&, const Ids&) { return standin::FindGameRegistration(kMine) ? S_OK : S_FALSE; },
       S_FALSE, unchanged},
      {"RemoveGame of alice's game", "bob", true,
       [](Explorer& e, const Ids& ids) { return e.first->RemoveGame(ids.alice); }, kFileNotFound,
       unchanged},
      {"UpdateGame of alice's game", "bob", true,
       [](Explorer& e, const Ids& ids) { return e.first->UpdateGame(ids.alice); }, kFileNotFound,
       unchanged},
      {"UninstallGame of alice's game", "bob", true,
       [](Explorer& e, const Ids&) { return e.second->UninstallGame(kMine); }, S_FALSE, unchanged},
      {"AddGame for himself of alice's module",
       "bob",
       false,
       [&](Explorer& e, const Ids& ids) {
         GUID id;
         HRESULT hr = add(e, kMine, GIS_CURRENT_USER, &id);
         // The ID must be both filled and different from alice's. Her registration is outside
         // bob's view, so his is a new one with an ID of its own and not an update of hers.
         return IsEqualGUID(id, ids.alice) || IsEqualGUID(id, GUID_NULL) ? E_UNEXPECTED : hr;
       },
       S_OK,
       {"alice Mine", "all Registered", "bob Mine"}},
      {"InstallGame for himself of alice's module",
       "bob",
       false,
       [](Explorer& e, const Ids&) {
         return e.second->InstallGame(kMine, kFolder, GIS_CURRENT_USER);
       },
       S_OK,
       {"alice Mine", "all Registered", "bob Mine"}},
  };
  for (const auto& c : cases) {
    Explorer explorer(Settings(standin::Edition::kWin7));
    ASSERT_TRUE(explorer.first && explorer.second) << c.what;
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kMine, kValidGdf)) << c.what;
    Ids ids;
    ids.all = explorer.registeredId;
    // The fixture has to be built elevated to register the all-users game; only then does alice,
    // not elevated, add her own. The starting state is checked before the row's user takes over,
    // so a wrong setup is not mistaken for an effect of the call.
    BecomeUser("alice", false);
    ASSERT_EQ(add(explorer, kMine, GIS_CURRENT_USER, &ids.alice), S_OK) << c.what;
    ASSERT_EQ(RegistrationsByOwner(), unchanged) << c.what;
    BecomeUser(c.user, c.elevated);
    EXPECT_EQ(c.call(explorer, ids), c.result) << c.what;
    EXPECT_EQ(RegistrationsByOwner(), c.left) << c.what;
  }
}

// A GDF of that game name whose one extra play task is called `task`.
std::string LocalizedGdf(const std::string& name, const std::string& task) {
  // Both strings go into the XML unescaped, so they must not contain markup characters such as an
  // ampersand or a quote. The primary play task and the extra one make two tasks in all.
  return Gdf("<GameDefinition gameID=\"{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}\"><Name>" + name +
             "</Name><ExtendedProperties><GameTasks><Play><Primary><FileTask path=\"g.exe\"/>"
             "</Primary><Task index=\"1\" name=\"" +
             task +
             "\"><FileTask path=\"editor.exe\"/></Task></Play></GameTasks>"
             "</ExtendedProperties></GameDefinition>");
}

// A module holding the game in neutral English and in German, with box art
// in each language that is given (a GIF that many pixels square).
bool WriteLocalizedModule(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> art) {
  std::vector<pe_writer::ResourceEntry> entries = {
      {u"DATA", u"__GDF_XML", LocalizedGdf("Lanterns", "Editor"), 0x0000},
      {u"DATA", u"__GDF_XML", LocalizedGdf("Laternen", "Bearbeiter"), 0x0407}};
  for (const auto& [language, side] : art) {
    std::string gif = "GIF89a";
    // Appends width and then height as 16-bit little-endian numbers: 256 becomes the bytes 00 01
    // and 128 becomes 80 00. The braced list appends both characters even when one is zero, where
    // a C string would stop.
    for (int i = 0; i < 2; ++i) gif += {static_cast<char>(side), static_cast<char>(side >> 8)};
    // The three zero bytes complete the 13-byte GIF header and screen descriptor. There is no
    // picture data; format and size can be read from these bytes alone.
    entries.push_back({u"DATA", u"__GDF_THUMBNAIL", gif + std::string(3, '\0'), language});
  }
  return gdf_fixture::WriteResourcesAt(kReadable, entries);
}

// WMI's GAME Name for the game of module `module`; empty when none.
std::u16string WmiName(const char16_t* module) {
  std::u16string name;
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* games = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                             reinterpret_cast<void**>(&locator)),
            S_OK);
  Bstr namespacePath(uR"(root\cimv2\Applications\Games)"), wql(u"WQL"),
      query(u"SELECT * FROM GAME");
  // The steps depend on each other, and the first failure skips the rest. Pointers not reached
  // stay null, which is why the releases at the end are guarded, and the name comes back empty.
  // COM must already be initialised by a living Explorer.
  if (locator &&
      SUCCEEDED(locator->ConnectServer(namespacePath, nullptr, nullptr, nullptr, 0, nullptr,
                                       nullptr, &services)) &&
      SUCCEEDED(services->ExecQuery(wql, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &games))) {
    IWbemClassObject* game = nullptr;
    ULONG returned = 0;
    while (games->Next(WBEM_INFINITE, 1, &game, &returned) == WBEM_S_NO_ERROR) {
      VARIANT path, value;
      // Both variants are initialised before Get so that clearing them is valid even when Get
      // fails and writes nothing.
      VariantInit(&path);
      VariantInit(&value);
      game->Get(u"GDFBinaryPath", 0, &path, nullptr, nullptr);
      game->Get(u"Name", 0, &value, nullptr, nullptr);
      // The types are checked before the string members are read, as a property may be null or of
      // another type. The path comparison is exact, case included, unlike the registration lookup.
      if (V_VT(&path) == VT_BSTR && V_VT(&value) == VT_BSTR &&
          std::u16string_view(V_BSTR(&path)) == module) {
        // Copies the text before VariantClear frees the string it came from.
        name = V_BSTR(&value);
      }
      VariantClear(&path);
      VariantClear(&value);
      game->Release();
    }
  }
  if (games) games->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  return name;
}

// AddGame on Vista and InstallGame on Windows 7 keep what their Games
// Explorer takes for the machine's language: the GDF's language, the name
// in it, the box art (module_gdf_test.cc has the choice itself); the tasks
// Windows 7 shows and WMI's Name come from that same GDF; UpdateGame and a
// second registration take the module anew, leaving nothing of the earlier
// box art behind.
TEST(GameExplorer, RegistrationKeepsWhatItTookInTheMachinesLanguage) {
  for (const standin::Edition edition : {standin::Edition::kVista, standin::Edition::kWin7}) {
    SCOPED_TRACE(standin::EditionName(edition));
    standin::MachineSettings settings = Settings(edition);
    settings.language = 0x0407;  // de-DE
    Explorer explorer(settings);
    // Only first is required, since second is null on Vista. The lambda below uses that to choose
    // between InstallGame and AddGame.
    ASSERT_NE(explorer.first, nullptr);
    ASSERT_TRUE(WriteLocalizedModule({{0x0000, 256}, {0x0407, 128}}));
    auto registerGame = [&] {
      if (explorer.second) return explorer.second->InstallGame(kReadable, kFolder, GIS_ALL_USERS);
      Bstr path(kReadable), folder(kFolder);
      GUID id = GUID_NULL;
      return explorer.first->AddGame(path, folder, GIS_ALL_USERS, &id);
    };
    // Flattens what the registration kept into one line, so a single comparison covers name, GDF
    // language and the box art's language, format and width. Languages print in decimal: 0x0407 is
    // 1031.
    auto taken = [&] {
      auto game = standin::FindGameRegistration(kReadable);
      if (!game) return std::string("not registered");
      std::string text = standin::Utf16ToUtf8(game->name) + ", " + std::to_string(game->language);
      if (!game->thumbnail) return text + ", no box art";
      return text + ", box art " + std::to_string(game->thumbnail->language) + " " +
             std::string(images::ImageFormatName(game->thumbnail->image.format)) + " " +
             std::to_string(game->thumbnail->image.width);
    };
    ASSERT_EQ(registerGame(), S_OK);
    // The German box art wins although the neutral one is larger, 256 against 128, so language
    // decides and not size.
    EXPECT_EQ(taken(), "Laternen, 1031, box art 1031 GIF 128");
    // A copy taken now; its instance ID is still valid for UpdateGame below, since updating keeps
    // the ID.
    auto game = standin::FindGameRegistration(kReadable);
    ASSERT_TRUE(game.has_value());
    std::vector<standin::ExplorerTask> tasks;
    ASSERT_EQ(standin::ReadExplorerTasks(*game, &tasks), S_OK);
    // Index 0 is the primary play task and index 1 the extra one, whose German name shows that the
    // tasks were read from the German GDF.
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(standin::Utf16ToUtf8(tasks[1].name), "Bearbeiter");
    EXPECT_EQ(standin::Utf16ToUtf8(WmiName(kReadable)), "Laternen");

    ASSERT_TRUE(WriteLocalizedModule({{0x0000, 256}}));
    EXPECT_EQ(explorer.first->UpdateGame(game->instanceId), S_OK);
    // With the German art gone the neutral one is taken, while name and GDF language stay German:
    // the box art's language is chosen apart from the GDF's.
    EXPECT_EQ(taken(), "Laternen, 1031, box art 0 GIF 256");
    ASSERT_TRUE(WriteLocalizedModule({}));
    // The second registration takes a different route in each edition: InstallGame on Windows 7
    // updates the stored registration, while AddGame on Vista builds a new one under the old ID.
    // Both take the module's box art even when there is none, so the earlier picture is cleared.
    EXPECT_EQ(registerGame(), S_OK);
    EXPECT_EQ(taken(), "Laternen, 1031, no box art");
  }
}

// What AddGame and InstallGame make of the modules of the conformance
// program's data folder is the conformance program's (explorer_cases::kJudged).

}  // namespace
