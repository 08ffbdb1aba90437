/*
 * Runs FindGameInstanceId and EscapeModulePathForQuery on a simulated machine. A test plants a
 * games registration, upgrade entries or both under different IDs, so the ID that comes back shows
 * which source answered. The output starts as kUntouched, which tells an ID left alone from one
 * that was zeroed or filled. Trace logs show which platform calls the search made and how often,
 * and injected faults cut single steps short. Entries have to be written before a trace starts,
 * because the helpers call the same registry functions as the code under test.
 */
#include "identity/game_instance_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "identity/upgrade_keys.h"
#include "standin/gameux/game_registrations.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/trace_log.h"

namespace {

const char16_t kModule[] = u"C:\\Games\\Demo\\gdf.dll";
const GUID kWmiId = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};
const GUID kSample = {0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};
const GUID kOther = {0xABCDEF01, 0x2345, 0x6789, {1, 2, 3, 4, 5, 6, 7, 8}};
// Neither zero nor an ID that a test plants, so finding it afterwards means the lookup wrote
// nothing.
const GUID kUntouched = {0x99999999, 0x9999, 0x9999, {9, 9, 9, 9, 9, 9, 9, 9}};

// ASSERT_TRUE needs a function returning void, and on failure it ends this helper, not the calling
// test.
void RegisterWithGamesExplorer(const std::u16string& path, const GUID& id) {
  standin::GameRegistration registration;
  registration.instanceId = id;
  registration.gdfBinaryPath = path;
  registration.gameInstallPath = u"C:\\Games\\Demo\\";
  registration.name = u"Demo";
  registration.installScope = GIS_ALL_USERS;
  ASSERT_TRUE(standin::StoreGameRegistration(registration));
}

// An upgrade entry named `name` whose "GDFBinaryPath" holds `bytes`.
void WriteEntry(HKEY root, const WCHAR* upgradeKey, const std::u16string& name,
                const std::string& bytes) {
  // RegCreateKeyExW also creates missing parent keys, so an entry can be written before the
  // upgrade key itself exists.
  HKEY key = nullptr;
  std::u16string path = std::u16string(upgradeKey) + u"\\" + name;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size comes from the byte string, not from a terminator, so a test can store data that runs
  // on past the end of the path.
  ASSERT_EQ(
      RegSetValueExW(key, UPGRADE_VALUE_MODULE_PATH, 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

// The stored form of a path: two bytes per unit, terminator included. The 21 units of kModule give
// 44 bytes, 259 units give 520, and an empty path still gives 2.
std::string PathBytes(const std::u16string& path) {
  return std::string(reinterpret_cast<const char*>(path.c_str()), (path.size() + 1) * 2);
}

// The type of the last argument picks the overload: UTF-16 text comes here and gains its
// terminator, while a std::string goes in byte for byte.
void WriteEntry(HKEY root, const WCHAR* upgradeKey, const std::u16string& name,
                const std::u16string& path) {
  WriteEntry(root, upgradeKey, name, PathBytes(path));
}

// A braced GUID is 32 digits, 4 hyphens and 2 braces, 38 units, and the terminator makes 39.
std::u16string Text(const GUID& id) {
  WCHAR text[39];
  StringFromGUID2(id, text, 39);
  return text;
}

class LookupTest : public testing::Test {
 protected:
  void SetUp() override {
    // An initialisation left over on this thread could change what the lookup's own COM
    // initialisation returns, and with it whether WMI is asked.
    ASSERT_EQ(standin::ComInitCount(), 0);
    balance_.Reset();
  }
  void TearDown() override { balance_.ExpectBalanced(); }
  // Checks the result code here and leaves the ID to the caller, who gets kUntouched back when the
  // lookup wrote nothing.
  GUID Find(HRESULT expected) {
    GUID id = kUntouched;
    EXPECT_EQ(FindGameInstanceId(kModule, &id), expected);
    return id;
  }

  standin::ScopedTestMachine machine_;
  testing_support::PlatformBalance balance_;
};

TEST_F(LookupTest, WmiAnswersFirstAndTheRegistryIsNotRead) {
  RegisterWithGamesExplorer(kModule, kWmiId);
  WriteEntry(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH, Text(kOther), kModule);
  // Started after WriteEntry, whose own RegCreateKeyExW call would otherwise be logged. The lookup
  // opens the upgrade keys with that function too, so an empty list means it reached neither.
  testing_support::TraceLog trace;
  EXPECT_EQ(Find(S_OK), kWmiId);
  EXPECT_TRUE(trace.Calls("RegCreateKeyExW").empty());
  EXPECT_EQ(trace.Calls("IEnumWbemClassObject::Next").size(), 1u);
}

TEST_F(LookupTest, WmiIdThatIsNotAStringOrNotReadable) {
  RegisterWithGamesExplorer(kModule, kWmiId);
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kOther), kModule);
  // Not a string: nothing found in WMI, the registry answers.
  standin::OverrideWmiInstanceId(kModule, std::nullopt);
  EXPECT_EQ(Find(S_OK), kOther);
  // A string that is no ID: found, with a zero ID, and the registry unread.
  standin::OverrideWmiInstanceId(kModule, u"Lanterns of Ostry");
  // A WMI hit ends the search even when its text cannot be read, whereas an upgrade entry with an
  // unreadable name is passed over and the search goes on.
  EXPECT_EQ(Find(S_OK), GUID_NULL);
  standin::ClearWmiOverrides();
}

TEST_F(LookupTest, UpgradeKeysInOrderWithPathsComparedAsFileNames) {
  // An empty entry name means that no entry is written under that key. Cases that fill both keys
  // use different IDs, so the expected ID also tells which key answered.
  struct Case {
    const char* what;
    std::u16string userEntry, userPath;
    std::u16string machineEntry, machinePath;
    HRESULT result;
    GUID expected;
  } cases[] = {
      {"per-user key wins", Text(kSample), kModule, Text(kOther), kModule, S_OK, kSample},
      {"machine key", u"", u"", Text(kOther), kModule, S_OK, kOther},
      {"letter case differs", Text(kSample), u"c:\\games\\demo\\GDF.DLL", u"", u"", S_OK, kSample},
      {"name is not an ID: passed over", u"Lanterns", kModule, u"", u"", E_FAIL, kUntouched},
      {"name is not an ID, an ID entry in the other key", u"Lanterns", kModule, Text(kOther),
       kModule, S_OK, kOther},
      {"stored path is a prefix of the module path", Text(kSample), u"C:\\Games\\Demo\\gdf", u"",
       u"", E_FAIL, kUntouched},
      {"module path is a prefix of the stored path", Text(kSample), u"C:\\Games\\Demo\\gdf.dll.bak",
       u"", u"", E_FAIL, kUntouched},
      {"empty stored value", Text(kSample), u"", u"", u"", E_FAIL, kUntouched},
      {"same length, one letter differs", Text(kSample), u"C:\\Games\\Demo\\gdf.dlk", u"", u"",
       E_FAIL, kUntouched},
      {"lower-case digits, no closing brace", u"{f7f1ed05-9f6d-47a2-aaae-29d317c6f066", kModule,
       u"", u"", S_OK, kSample},
      {"nothing anywhere", u"", u"", u"", u"", E_FAIL, kUntouched},
  };
  for (const Case& c : cases) {
    // Each case gets its own machine inside the fixture's, so entries of an earlier case cannot
    // answer a later one.
    standin::ScopedTestMachine machine;
    // The test is on the name, not the path: the empty stored value case has an empty path but
    // still needs its entry, whose data is then a lone terminator.
    if (!c.userEntry.empty()) {
      WriteEntry(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH, c.userEntry, c.userPath);
    }
    if (!c.machineEntry.empty()) {
      WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, c.machineEntry, c.machinePath);
    }
    EXPECT_EQ(Find(c.result), c.expected) << c.what;
  }
}

TEST_F(LookupTest, LetterCaseBeyondAsciiAndTheLongestPath) {
  // Czech, Cyrillic and Greek letters must match across case, but y and ý stay different letters.
  // The last case is 259 units, which with the terminator come to 520 bytes, the largest value the
  // lookup reads.
  struct Case {
    std::u16string module, stored;
    bool found;
  } cases[] = {
      {u"C:\\Hry\\Ostrý\\gdf.dll", u"c:\\HRY\\OSTRÝ\\GDF.DLL", true},
      {u"C:\\Игры\\Фонарь\\gdf.dll", u"C:\\ИГРЫ\\фонарь\\gdf.dll", true},
      {u"C:\\Παιχνίδια\\gdf.dll", u"C:\\ΠΑΙΧΝΊΔΙΑ\\gdf.dll", true},
      {u"C:\\Hry\\Ostry\\gdf.dll", u"C:\\Hry\\Ostrý\\gdf.dll", false},
      {std::u16string(259, u'p'), std::u16string(259, u'P'), true},
  };
  for (const Case& c : cases) {
    standin::ScopedTestMachine machine;
    WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kSample), c.stored);
    GUID id = kUntouched;
    // Called directly because Find is tied to kModule.
    EXPECT_EQ(FindGameInstanceId(c.module.c_str(), &id), c.found ? S_OK : E_FAIL);
    EXPECT_EQ(id, c.found ? kSample : kUntouched);
  }
}

TEST_F(LookupTest, ValueLargerThanAPathBufferIsPassedOver) {
  // The first entry in order holds the path, then junk beyond 520 bytes.
  std::string oversized = PathBytes(kModule) + std::string(600, 'x');
  // 44 bytes of path and 600 of junk make 644. The path and its terminator are intact at the
  // front, so a scan that accepted the truncated data would return kOther. Getting kSample shows
  // that it went on to the next entry.
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kOther), oversized);
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kSample), kModule);
  EXPECT_EQ(Find(S_OK), kSample);
  // Exactly 520 bytes is read whole.
  std::u16string longest(259, u'p');
  // 259 units and the terminator are 260 units of two bytes, exactly 520. The two earlier entries
  // are still there but name other paths.
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kWmiId), longest);
  GUID id = kUntouched;
  EXPECT_EQ(FindGameInstanceId(longest.c_str(), &id), S_OK);
  EXPECT_EQ(id, kWmiId);
}

// The lookup opens the upgrade keys with create-or-open, so even a failed search creates them.
// RegOpenKeyExW never creates a key, so its success here shows that the lookup did.
TEST_F(LookupTest, NothingFoundLeavesTheUpgradeKeysBehind) {
  EXPECT_EQ(Find(E_FAIL), kUntouched);
  for (auto [root, path] : {std::pair{HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH},
                            std::pair{HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH}}) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    // EXPECT_EQ lets the loop go on after a failed open, when the handle is still null.
    if (key) RegCloseKey(key);
  }
}

TEST_F(LookupTest, MissingArgumentsTouchNothing) {
  testing_support::TraceLog trace;
  GUID id = kUntouched;
  EXPECT_EQ(FindGameInstanceId(nullptr, &id), E_INVALIDARG);
  EXPECT_EQ(FindGameInstanceId(kModule, nullptr), E_INVALIDARG);
  EXPECT_EQ(id, kUntouched);
  // With nothing logged, both arguments were checked before any COM or registry work began.
  EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(LookupTest, WithoutWmiTheRegistryIsStillSearched) {
  // WMI holds a different ID for the same module, so an answer of kOther proves that the WMI step
  // contributed nothing.
  RegisterWithGamesExplorer(kModule, kWmiId);
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kOther), kModule);
  // COM in another apartment on this thread: WMI is skipped.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  {
    testing_support::TraceLog trace;
    EXPECT_EQ(Find(S_OK), kOther);
    EXPECT_TRUE(trace.Calls("CoCreateInstance").empty());
  }
  // Has to come before the loop: with the other apartment still in place WMI would be skipped and
  // the injected faults never reached.
  CoUninitialize();
  // Every failure inside the WMI step ends it silently.
  for (const char* site :
       {"CoCreateInstance", "IWbemLocator::ConnectServer", "IWbemServices::ExecQuery",
        "IEnumWbemClassObject::Next", "IWbemClassObject::Get"}) {
    standin::InjectFault(site, E_FAIL);
    EXPECT_EQ(Find(S_OK), kOther) << site;
    // Cleared after each round so that a fault at an early call does not hide the later ones. The
    // balance check in TearDown then covers what the interrupted steps had acquired.
    standin::ClearFaults();
    standin::InjectNoInterface(site);
    EXPECT_EQ(Find(S_OK), kOther) << site << " without interface";
    standin::ClearFaults();
  }
}

// A plain TEST, since LookupTest builds its machine with default settings and this one needs
// another edition.
TEST(LookupOnXp, NoGamesNamespaceMeansTheRegistry) {
  standin::MachineSettings settings;
  settings.edition = standin::Edition::kXp;
  standin::ScopedTestMachine machine(settings);
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kSample), kModule);
  GUID id = kUntouched;
  EXPECT_EQ(FindGameInstanceId(kModule, &id), S_OK);
  EXPECT_EQ(id, kSample);
}

TEST(EscapeModulePathForQuery, DoublesBackslashesAndStopsAtItsBound) {
  WCHAR escaped[kEscapedPathSize];
  EscapeModulePathForQuery(u"C:\\Games\\Demo\\gdf.dll", escaped);
  // Each pair of backslashes in the source is one in the string, so three become six and the 21
  // units grow to 24.
  EXPECT_EQ(std::u16string(escaped), u"C:\\\\Games\\\\Demo\\\\gdf.dll");
  EscapeModulePathForQuery(u"", escaped);
  EXPECT_EQ(escaped[0], 0);
  // Quotes are not escaped: a module path cannot hold one.
  EscapeModulePathForQuery(u"a'b", escaped);
  EXPECT_EQ(std::u16string(escaped), u"a'b");
  std::u16string slashes(3000, u'\\');
  EscapeModulePathForQuery(slashes.c_str(), escaped);
  // Doubling 3000 backslashes would take 6000 units, more than the buffer's 2048. The output stops
  // at 2002 units, 1001 whole pairs, so no pair is cut in half.
  EXPECT_EQ(std::u16string(escaped).size(), 2002u);
}

}  // namespace

namespace {

// Other processes add and delete entries while a scan walks the key by
// index, so a pass can miss an entry that is there all along: a pass that
// finds nothing is repeated until two passes saw the same names.  Here the
// miss comes from the entry failing to open once.
TEST_F(LookupTest, AScanThatMissedTheEntryLooksAgain) {
  // This entry comes first in the scan and names another file, so it uses up the one successful
  // open and the fault falls on the entry that matches.
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kOther), u"C:\\Other.dll");
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kSample), kModule);
  // The two entries of the machine key in the first pass: the second fails.
  standin::InjectFault("RegOpenKeyExW", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 1, 1);
  testing_support::TraceLog trace;
  EXPECT_EQ(Find(S_OK), kSample);
  standin::ClearFaults();
}

// Nothing to find: two passes over each key that agree, no more, and an
// entry is opened, never made again after another process deleted it.
TEST_F(LookupTest, NothingFoundTakesTwoAgreeingPassesAndCreatesNoEntry) {
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kOther), u"C:\\Other.dll");
  WriteEntry(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, Text(kWmiId), u"C:\\Third.dll");
  // Started after the entries are written, because WriteEntry creates them with the very function
  // whose calls are checked below.
  testing_support::TraceLog trace;
  EXPECT_EQ(Find(E_FAIL), kUntouched);
  // Per pass: one step per entry and the one that ends it.
  EXPECT_EQ(trace.Calls("RegEnumKeyW").size(), 2u * 1 + 2u * 3);
  // Two passes over the two machine entries make 4 opens. The per-user key is empty and adds none,
  // just as it adds only its 2 ending steps to the enumeration count above.
  EXPECT_EQ(trace.Calls("RegOpenKeyExW").size(), 2u * 2);
  // Only the two upgrade keys are opened with create-or-open.
  const std::vector<std::string> created = trace.Calls("RegCreateKeyExW");
  // One open per upgrade key although each is walked twice: the passes share the handle.
  EXPECT_EQ(created.size(), 2u);
  for (const std::string& call : created) {
    // An entry created relative to its open upgrade key would be logged with its braced name as
    // the subkey argument. The paths of the upgrade keys themselves begin with Software.
    EXPECT_EQ(call.find("L\"{"), std::string::npos) << call;
  }
}

}  // namespace
