#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/guid_string.h"
#include "standin/base/unicode.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/scoped_bstr.h"
#include "tests/testing/trace_log.h"

namespace {

constexpr char16_t kGamesNamespace[] = uR"(\\.\root\cimv2\Applications\Games)";

using testing_support::Bstr;

std::string Narrow(std::u16string_view text) { return standin::Utf16ToUtf8(text); }

// A pointer no call should leave behind.
template <typename T>
T* Garbage() {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(0x1234));
}

standin::GameRegistration Game(std::uint32_t id, std::u16string path, std::u16string name) {
  standin::GameRegistration game;
  game.instanceId = {id, 0x1A2B, 0x3C4D, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02}};
  game.gdfBinaryPath = std::move(path);
  game.gameInstallPath = game.gdfBinaryPath.substr(0, game.gdfBinaryPath.rfind(u'\\') + 1);
  game.name = std::move(name);
  game.installScope = GIS_ALL_USERS;
  return game;
}

// COM initialised on a fresh Windows 7 machine holding three games; every
// object and BSTR made during the test is gone at its end.
class WmiTest : public testing::Test {
 protected:
  const standin::GameRegistration alpha_ = Game(0x0A000000, uR"(C:\Games\Alpha\gdf.dll)", u"Alpha");
  const standin::GameRegistration beta_ = Game(0x0B000000, uR"(C:\Games\Beta\gdf.dll)", u"Beta");
  const standin::GameRegistration gamma_ =
      Game(0x0C000000, uR"(D:\Other Games\Gamma\gdf.dll)", u"Gamma \u00C9t\u00E9");

  void SetUp() override {
    for (const auto* game : {&beta_, &gamma_, &alpha_}) {
      ASSERT_TRUE(standin::StoreGameRegistration(*game));
    }
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    balance_.Reset();
    ASSERT_EQ(Connect(kGamesNamespace, &services_), WBEM_S_NO_ERROR);
    ASSERT_NE(services_, nullptr);
  }

  void TearDown() override {
    if (services_) services_->Release();
    balance_.ExpectBalanced();
    CoUninitialize();
  }

  // Connects through a locator of its own, released before returning.
  static HRESULT Connect(const char16_t* name, IWbemServices** services) {
    IWbemLocator* locator = nullptr;
    HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWbemLocator, reinterpret_cast<void**>(&locator));
    if (FAILED(result) || !locator) {
      ADD_FAILURE() << "no locator: " << std::hex << result;
      return E_FAIL;
    }
    Bstr resource(name);
    result =
        locator->ConnectServer(resource, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services);
    locator->Release();
    return result;
  }

  HRESULT ExecQuery(const char16_t* query, IEnumWbemClassObject** enumerator,
                    const char16_t* language = u"WQL",
                    LONG flags = WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY) {
    Bstr languageText(language);
    Bstr queryText(query);
    return services_->ExecQuery(languageText, queryText, flags, nullptr, enumerator);
  }

  // The value of `property`: its text, or nullopt when it is not a string.
  static std::optional<std::u16string> Text(IWbemClassObject* object, const char16_t* property) {
    VARIANT value;
    VariantInit(&value);
    HRESULT result = object->Get(property, 0, &value, nullptr, nullptr);
    EXPECT_EQ(result, WBEM_S_NO_ERROR) << Narrow(property);
    std::optional<std::u16string> text;
    if (V_VT(&value) == VT_BSTR)
      text = std::u16string(V_BSTR(&value), SysStringLen(V_BSTR(&value)));
    VariantClear(&value);
    return text;
  }

  // Runs `query` and reads the module path of every object, one Next at a
  // time; the query's own failure comes back as the only entry.
  std::vector<std::u16string> Found(const char16_t* query) {
    IEnumWbemClassObject* enumerator = nullptr;
    HRESULT result = ExecQuery(query, &enumerator);
    if (FAILED(result) || !enumerator)
      return {u"failed " + standin::Utf8ToUtf16(std::to_string(result))};
    std::vector<std::u16string> paths;
    for (;;) {
      IWbemClassObject* object = nullptr;
      ULONG returned = 99;
      result = enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
      if (result == WBEM_S_FALSE) {
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(object, nullptr);
        break;
      }
      EXPECT_EQ(result, WBEM_S_NO_ERROR);
      EXPECT_EQ(returned, 1u);
      if (!object) break;
      paths.push_back(Text(object, u"GDFBinaryPath").value_or(u"<not a string>"));
      object->Release();
    }
    enumerator->Release();
    return paths;
  }

  IWbemServices* services_ = nullptr;
  testing_support::PlatformBalance balance_;
  standin::ScopedTestMachine machine_;
};

using Paths = std::vector<std::u16string>;

TEST(WmiNamespace, GamesNamespaceExistsOnVistaAndWindows7) {
  const char16_t* const games[] = {
      uR"(\\.\root\cimv2\Applications\Games)",
      uR"(root\cimv2\Applications\Games)",
      uR"(\\.\ROOT\CIMV2\applications\games)",
      u"//./root/cimv2/Applications/Games",
  };
  const char16_t* const others[] = {
      uR"(root\cimv2)",
      uR"(\\.\root\default)",
      uR"(root\cimv2\Applications)",
      uR"(root\cimv2\Applications\Games\More)",
      uR"(\\server\root\cimv2\Applications\Games)",
      uR"(\\.\\root\cimv2\Applications\Games)",
  };
  for (standin::Edition edition :
       {standin::Edition::kXp, standin::Edition::kVista, standin::Edition::kWin7}) {
    SCOPED_TRACE(standin::EditionName(edition));
    standin::MachineSettings settings;
    settings.edition = edition;
    standin::ScopedTestMachine machine(settings);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    const testing_support::PlatformBalance balance;
    // The locator itself is there on every edition.
    IWbemLocator* locator = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               reinterpret_cast<void**>(&locator)),
              S_OK);
    ASSERT_NE(locator, nullptr);
    auto connect = [&](const char16_t* name) {
      Bstr resource(name);
      IWbemServices* services = Garbage<IWbemServices>();
      HRESULT result = locator->ConnectServer(resource, nullptr, nullptr, nullptr, 0, nullptr,
                                              nullptr, &services);
      EXPECT_EQ(SUCCEEDED(result), services != nullptr) << Narrow(name);
      if (services) services->Release();
      return result;
    };
    for (const char16_t* name : games) {
      EXPECT_EQ(connect(name),
                edition == standin::Edition::kXp ? WBEM_E_INVALID_NAMESPACE : WBEM_S_NO_ERROR)
          << Narrow(name);
    }
    for (const char16_t* name : others) {
      EXPECT_EQ(connect(name), WBEM_E_INVALID_NAMESPACE) << Narrow(name);
    }
    IWbemServices* services = Garbage<IWbemServices>();
    EXPECT_EQ(
        locator->ConnectServer(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
        WBEM_E_INVALID_PARAMETER);
    EXPECT_EQ(services, nullptr);
    {
      Bstr resource(kGamesNamespace);
      EXPECT_EQ(
          locator->ConnectServer(resource, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
          WBEM_E_INVALID_PARAMETER);
    }
    locator->Release();
    balance.ExpectBalanced(standin::EditionName(edition));
    CoUninitialize();
  }
}

// The calls and arguments of the instance lookup, against a game that the
// Games Explorer installed from a real module.
TEST_F(WmiTest, TheLookupsCallsFindAGameTheGamesExplorerInstalled) {
  const char kGdf[] =
      "<GameDefinitionFile><GameDefinition><Name>Demo Game</Name></GameDefinition>"
      "</GameDefinitionFile>";
  ASSERT_TRUE(gdf_fixture::WriteModuleAt(uR"(C:\Games\Demo\gdf.dll)", kGdf));
  IGameExplorer2* explorer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer2,
                             reinterpret_cast<void**>(&explorer)),
            S_OK);
  ASSERT_EQ(explorer->InstallGame(uR"(C:\Games\Demo\gdf.dll)", uR"(C:\Games\Demo\)", GIS_ALL_USERS),
            S_OK);
  explorer->Release();
  auto registration = standin::FindGameRegistration(uR"(C:\Games\Demo\gdf.dll)");
  ASSERT_TRUE(registration.has_value());

  testing_support::TraceLog trace;
  IWbemLocator* locator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                             reinterpret_cast<void**>(&locator)),
            S_OK);
  BSTR resource = SysAllocString(kGamesNamespace);
  IWbemServices* services = nullptr;
  ASSERT_EQ(
      locator->ConnectServer(resource, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
      WBEM_S_NO_ERROR);
  EXPECT_EQ(
      CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                        RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
      S_OK);
  BSTR language = SysAllocString(u"WQL");
  BSTR query =
      SysAllocString(uR"(SELECT * FROM GAME WHERE GDFBinaryPath = "C:\\Games\\Demo\\gdf.dll")");
  IEnumWbemClassObject* enumerator = nullptr;
  ASSERT_EQ(
      services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                          nullptr, &enumerator),
      WBEM_S_NO_ERROR);
  IWbemClassObject* object = nullptr;
  ULONG returned = 0;
  ASSERT_EQ(enumerator->Next(5000, 1, &object, &returned), WBEM_S_NO_ERROR);
  ASSERT_EQ(returned, 1u);
  ASSERT_NE(object, nullptr);
  BSTR name = SysAllocString(u"InstanceID");
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(object->Get(name, 0, &value, nullptr, nullptr), WBEM_S_NO_ERROR);
  ASSERT_EQ(V_VT(&value), VT_BSTR);
  EXPECT_EQ(std::u16string(V_BSTR(&value)), standin::GuidText(registration->instanceId));
  EXPECT_EQ(Text(object, u"Name"), u"Demo Game");
  EXPECT_EQ(Text(object, u"GameInstallPath"), uR"(C:\Games\Demo\)");
  // Only one game has that path.
  IWbemClassObject* second = Garbage<IWbemClassObject>();
  EXPECT_EQ(enumerator->Next(5000, 1, &second, &returned), WBEM_S_FALSE);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(second, nullptr);

  VariantClear(&value);
  SysFreeString(name);
  object->Release();
  enumerator->Release();
  SysFreeString(query);
  SysFreeString(language);
  services->Release();
  SysFreeString(resource);
  locator->Release();

  // Each platform call is traced with its arguments and result.
  auto connect = trace.Calls("IWbemLocator::ConnectServer");
  ASSERT_EQ(connect.size(), 1u);
  EXPECT_NE(connect[0].find(R"(L"\\\\.\\root\\cimv2\\Applications\\Games")"), std::string::npos)
      << connect[0];
  EXPECT_NE(connect[0].find(") = 0x0"), std::string::npos) << connect[0];
  auto blanket = trace.Calls("CoSetProxyBlanket");
  ASSERT_EQ(blanket.size(), 1u);
  EXPECT_NE(blanket[0].find(", 10, 0, NULL, 3, 3, "), std::string::npos) << blanket[0];
  auto exec = trace.Calls("IWbemServices::ExecQuery");
  ASSERT_EQ(exec.size(), 1u);
  EXPECT_NE(exec[0].find(R"(L"WQL", L"SELECT * FROM GAME WHERE GDFBinaryPath = \"C:\\\\Games)"),
            std::string::npos)
      << exec[0];
  EXPECT_NE(exec[0].find("0x30"), std::string::npos) << exec[0];
  auto next = trace.Calls("IEnumWbemClassObject::Next");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_NE(next[1].find(") = 0x1"), std::string::npos) << next[1];
  EXPECT_EQ(trace.Calls("IWbemClassObject::Get").size(), 3u);
}

TEST_F(WmiTest, ConditionComparesAnyPropertyWithoutRegardToCase) {
  const std::u16string alpha = alpha_.gdfBinaryPath;
  const std::u16string beta = beta_.gdfBinaryPath;
  const std::u16string gamma = gamma_.gdfBinaryPath;
  struct Case {
    const char16_t* query;
    Paths expected;
  };
  const Case cases[] = {
      // Every game, in the order of their instance IDs.
      {u"SELECT * FROM GAME", {alpha, beta, gamma}},
      {u"select * from game", {alpha, beta, gamma}},
      {uR"(SELECT * FROM GAME WHERE GDFBinaryPath = "C:\\Games\\Beta\\gdf.dll")", {beta}},
      {uR"(SELECT * FROM GAME WHERE gdfbinarypath = 'c:\\GAMES\\beta\\GDF.DLL')", {beta}},
      // Unescaped backslashes take the next letter: the path does not match.
      {uR"(SELECT * FROM GAME WHERE GDFBinaryPath = "C:\Games\Beta\gdf.dll")", {}},
      {uR"(SELECT * FROM GAME WHERE GDFBinaryPath = "C:\\Games\\Beta")", {}},
      {uR"(SELECT * FROM GAME WHERE GameInstallPath = "d:\\other games\\gamma\\")", {gamma}},
      {u"SELECT * FROM GAME WHERE Name = 'ALPHA'", {alpha}},
      {u"SELECT * FROM GAME WHERE Name = \"gamma \u00E9T\u00C9\"", {gamma}},
      {u"SELECT * FROM GAME WHERE Name = ''", {}},
      {u"SELECT * FROM GAME WHERE InstanceID = \"{0b000000-1a2b-3c4d-aabb-ccddeeff0102}\"", {beta}},
      {u"SELECT * FROM GAME WHERE InstanceID = \"0B000000-1A2B-3C4D-AABB-CCDDEEFF0102\"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(c.query), c.expected) << Narrow(c.query);
  }
}

TEST_F(WmiTest, ObjectsAreReadWhenTheQueryRuns) {
  EXPECT_EQ(Found(u"SELECT * FROM GAME WHERE Name = 'Delta'"), Paths{});
  // Registered after the connection was made.
  ASSERT_TRUE(standin::StoreGameRegistration(Game(0x0D000000, uR"(C:\Delta\gdf.dll)", u"Delta")));
  EXPECT_EQ(Found(u"SELECT * FROM GAME WHERE Name = 'Delta'"), Paths{uR"(C:\Delta\gdf.dll)"});
  ASSERT_TRUE(standin::DeleteGameRegistration(alpha_.instanceId));
  EXPECT_EQ(Found(u"SELECT * FROM GAME").size(), 3u);
  EXPECT_EQ(Found(u"SELECT * FROM GAME WHERE Name = 'Alpha'"), Paths{});
}

// A user's GAME objects are the games registered for all users and the
// user's own per-user ones, never another user's: the same query on one
// machine gives each user their own list.
TEST_F(WmiTest, EachUserSeesAllUsersGamesAndTheirOwn) {
  auto switchTo = [](const char* user) {
    standin::MachineSettings settings = standin::ReadSettings();
    settings.user = user;
    standin::WriteSettings(settings);
  };
  auto forUser = [&](const char* user, std::uint32_t id, const char16_t* path) {
    switchTo(user);
    standin::GameRegistration game = Game(id, path, standin::Utf8ToUtf16(user));
    game.installScope = GIS_CURRENT_USER;
    return standin::StoreGameRegistration(game);
  };
  const std::u16string mine = uR"(C:\Users\alice\Mine\gdf.dll)";
  // Alice's ID sorts before every all-users game's: her game still comes last.
  ASSERT_TRUE(forUser("alice", 0x01000000, mine.c_str()));
  ASSERT_TRUE(forUser("bob", 0x0E000000, alpha_.gdfBinaryPath.c_str()));
  const std::u16string alpha = alpha_.gdfBinaryPath;
  const std::u16string beta = beta_.gdfBinaryPath;
  const std::u16string gamma = gamma_.gdfBinaryPath;
  const struct {
    const char* user;
    const char16_t* query;
    Paths expected;
  } cases[] = {
      {"alice", u"SELECT * FROM GAME", {alpha, beta, gamma, mine}},
      {"alice", u"SELECT * FROM GAME WHERE Name = 'bob'", {}},
      {"bob", u"SELECT * FROM GAME", {alpha, beta, gamma, alpha}},
      {"bob", u"SELECT * FROM GAME WHERE Name = 'alice'", {}},
      {"bob", u"SELECT * FROM GAME WHERE Name = 'BOB'", {alpha}},
      {"carol", u"SELECT * FROM GAME", {alpha, beta, gamma}},
  };
  for (const auto& c : cases) {
    switchTo(c.user);
    EXPECT_EQ(Found(c.query), c.expected) << c.user << " " << Narrow(c.query);
  }
}

TEST_F(WmiTest, ExecQueryRefusesOtherQueries) {
  struct Case {
    const char16_t* language;
    const char16_t* query;
    LONG flags;
    HRESULT expected;
  };
  const LONG usual = WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY;
  const Case cases[] = {
      {u"WQL", u"SELECT * FROM GAME", usual, WBEM_S_NO_ERROR},
      {u"wql", u"SELECT * FROM GAME", 0, WBEM_S_NO_ERROR},
      {u"SQL", u"SELECT * FROM GAME", usual, WBEM_E_INVALID_QUERY_TYPE},
      {u"", u"SELECT * FROM GAME", usual, WBEM_E_INVALID_QUERY_TYPE},
      {u"WQL", u"SELECT * FROM Win32_Process", usual, WBEM_E_INVALID_QUERY},
      {u"WQL", u"SELECT * FROM GAMES", usual, WBEM_E_INVALID_QUERY},
      {u"WQL", u"SELECT * FROM GAME WHERE Publisher = 'x'", usual, WBEM_E_INVALID_QUERY},
      {u"WQL", u"SELECT * FROM GAME WHERE Name <> 'x'", usual, WBEM_E_INVALID_QUERY},
      {u"WQL", u"SELECT * FROM GAME WHERE Name = 'x' OR Name = 'y'", usual, WBEM_E_INVALID_QUERY},
      {u"WQL", u"SELECT * FROM GAME WHERE Name = 'x", usual, WBEM_E_INVALID_QUERY},
      {u"WQL", u"SELECT Name FROM GAME", usual, WBEM_E_INVALID_QUERY},
      {u"WQL", u"", usual, WBEM_E_INVALID_QUERY},
      {u"WQL", u"SELECT * FROM GAME", 0x40000000, WBEM_E_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.language) + " " + Narrow(c.query));
    IEnumWbemClassObject* enumerator = Garbage<IEnumWbemClassObject>();
    EXPECT_EQ(ExecQuery(c.query, &enumerator, c.language, c.flags), c.expected);
    EXPECT_EQ(enumerator != nullptr, SUCCEEDED(c.expected));
    if (enumerator) enumerator->Release();
  }
  Bstr language(u"WQL");
  Bstr query(u"SELECT * FROM GAME");
  IEnumWbemClassObject* enumerator = Garbage<IEnumWbemClassObject>();
  EXPECT_EQ(services_->ExecQuery(nullptr, query, 0, nullptr, &enumerator),
            WBEM_E_INVALID_PARAMETER);
  EXPECT_EQ(enumerator, nullptr);
  EXPECT_EQ(services_->ExecQuery(language, nullptr, 0, nullptr, &enumerator),
            WBEM_E_INVALID_PARAMETER);
  EXPECT_EQ(services_->ExecQuery(language, query, 0, nullptr, nullptr), WBEM_E_INVALID_PARAMETER);
}

TEST_F(WmiTest, NextHandsOutEachObjectOnce) {
  IEnumWbemClassObject* enumerator = nullptr;
  ASSERT_EQ(ExecQuery(u"SELECT * FROM GAME", &enumerator), WBEM_S_NO_ERROR);
  IWbemClassObject* objects[3] = {Garbage<IWbemClassObject>(), Garbage<IWbemClassObject>(),
                                  Garbage<IWbemClassObject>()};
  ULONG returned = 99;
  EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 0, objects, &returned), WBEM_S_NO_ERROR);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(enumerator->Next(5000, 2, objects, &returned), WBEM_S_NO_ERROR);
  ASSERT_EQ(returned, 2u);
  EXPECT_EQ(Text(objects[0], u"GDFBinaryPath"), alpha_.gdfBinaryPath);
  EXPECT_EQ(Text(objects[1], u"GDFBinaryPath"), beta_.gdfBinaryPath);
  objects[0]->Release();
  objects[1]->Release();
  // Fewer than asked: the end.
  EXPECT_EQ(enumerator->Next(WBEM_NO_WAIT, 3, objects, &returned), WBEM_S_FALSE);
  ASSERT_EQ(returned, 1u);
  EXPECT_EQ(Text(objects[0], u"GDFBinaryPath"), gamma_.gdfBinaryPath);
  EXPECT_EQ(objects[1], nullptr);
  EXPECT_EQ(objects[2], nullptr);
  objects[0]->Release();
  EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, objects, &returned), WBEM_S_FALSE);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(objects[0], nullptr);

  EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, nullptr, &returned), WBEM_E_INVALID_PARAMETER);
  EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, objects, nullptr), WBEM_E_INVALID_PARAMETER);
  EXPECT_EQ(enumerator->Next(-2, 1, objects, &returned), WBEM_E_INVALID_PARAMETER);
  enumerator->Release();
}

TEST_F(WmiTest, GetReadsEachPropertyAsAString) {
  IEnumWbemClassObject* enumerator = nullptr;
  ASSERT_EQ(ExecQuery(u"SELECT * FROM GAME WHERE Name = 'gamma \u00C9T\u00C9'", &enumerator),
            WBEM_S_NO_ERROR);
  IWbemClassObject* object = nullptr;
  ULONG returned = 0;
  ASSERT_EQ(enumerator->Next(WBEM_INFINITE, 1, &object, &returned), WBEM_S_NO_ERROR);
  ASSERT_NE(object, nullptr);
  enumerator->Release();

  struct Case {
    const char16_t* name;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"InstanceID", u"{0C000000-1A2B-3C4D-AABB-CCDDEEFF0102}"},
      {u"instanceid", u"{0C000000-1A2B-3C4D-AABB-CCDDEEFF0102}"},
      {u"GDFBinaryPath", gamma_.gdfBinaryPath},
      {u"GDFBINARYPATH", gamma_.gdfBinaryPath},
      {u"GameInstallPath", uR"(D:\Other Games\Gamma\)"},
      {u"Name", u"Gamma \u00C9t\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    VARIANT value;
    VariantInit(&value);
    CIMTYPE type = -1;
    LONG flavor = -1;
    ASSERT_EQ(object->Get(c.name, 0, &value, &type, &flavor), WBEM_S_NO_ERROR);
    ASSERT_EQ(V_VT(&value), VT_BSTR);
    EXPECT_EQ(std::u16string(V_BSTR(&value), SysStringLen(V_BSTR(&value))), c.expected);
    EXPECT_EQ(type, CIM_STRING);
    EXPECT_EQ(flavor, WBEM_FLAVOR_ORIGIN_LOCAL);
    // Every read is a copy of its own.
    VARIANT again;
    VariantInit(&again);
    ASSERT_EQ(object->Get(c.name, 0, &again, nullptr, nullptr), WBEM_S_NO_ERROR);
    EXPECT_NE(V_BSTR(&again), V_BSTR(&value));
    VariantClear(&value);
    EXPECT_EQ(std::u16string(V_BSTR(&again)), c.expected);
    VariantClear(&again);
  }

  // Failures leave the value as it was.
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_I4;
  V_I4(&value) = 42;
  EXPECT_EQ(object->Get(u"Publisher", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
  EXPECT_EQ(object->Get(u"", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
  EXPECT_EQ(object->Get(nullptr, 0, &value, nullptr, nullptr), WBEM_E_INVALID_PARAMETER);
  EXPECT_EQ(object->Get(u"Name", 1, &value, nullptr, nullptr), WBEM_E_INVALID_PARAMETER);
  EXPECT_EQ(object->Get(u"Name", 0, nullptr, nullptr, nullptr), WBEM_E_INVALID_PARAMETER);

  // The object keeps what the query read, and lives as long as it is held.
  ASSERT_TRUE(standin::DeleteGameRegistration(gamma_.instanceId));
  EXPECT_EQ(Text(object, u"Name"), u"Gamma \u00C9t\u00E9");
  IUnknown* unknown = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
}

TEST_F(WmiTest, InstanceIdOverridesForTheLookupsTests) {
  const char16_t* byBeta =
      uR"(SELECT * FROM GAME WHERE GDFBinaryPath = "C:\\Games\\Beta\\gdf.dll")";
  auto instanceId = [&](const char16_t* query) -> std::optional<std::u16string> {
    IEnumWbemClassObject* enumerator = nullptr;
    EXPECT_EQ(ExecQuery(query, &enumerator), WBEM_S_NO_ERROR);
    if (!enumerator) return u"<no enumerator>";
    IWbemClassObject* object = nullptr;
    ULONG returned = 0;
    enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
    enumerator->Release();
    if (!object) return u"<no object>";
    VARIANT value;
    VariantInit(&value);
    CIMTYPE type = -1;
    EXPECT_EQ(object->Get(u"InstanceID", 0, &value, &type, nullptr), WBEM_S_NO_ERROR);
    EXPECT_EQ(type, CIM_STRING);
    std::optional<std::u16string> text;
    if (V_VT(&value) == VT_BSTR)
      text = V_BSTR(&value);
    else
      EXPECT_EQ(V_VT(&value), VT_NULL);
    VariantClear(&value);
    object->Release();
    return text;
  };

  // The path is matched without regard to case; other games keep their IDs.
  standin::OverrideWmiInstanceId(uR"(c:\games\BETA\gdf.dll)", std::nullopt);
  EXPECT_EQ(instanceId(byBeta), std::nullopt);
  EXPECT_EQ(instanceId(u"SELECT * FROM GAME"), standin::GuidText(alpha_.instanceId));
  // A condition on InstanceID sees the overridden value too.
  EXPECT_EQ(
      Found(u"SELECT * FROM GAME WHERE InstanceID = '{0B000000-1A2B-3C4D-AABB-CCDDEEFF0102}'"),
      Paths{});

  standin::OverrideWmiInstanceId(beta_.gdfBinaryPath, u"not an ID");
  EXPECT_EQ(instanceId(byBeta), u"not an ID");
  EXPECT_EQ(Found(u"SELECT * FROM GAME WHERE InstanceID = 'NOT AN ID'"),
            Paths{beta_.gdfBinaryPath});

  standin::ClearWmiOverrides();
  EXPECT_EQ(instanceId(byBeta), standin::GuidText(beta_.instanceId));
}

TEST(WmiOverrides, EndWithTheTestMachine) {
  const standin::GameRegistration game = Game(1, uR"(C:\G\gdf.dll)", u"G");
  auto firstInstanceIdType = [] {
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* enumerator = nullptr;
    IWbemClassObject* object = nullptr;
    ULONG returned = 0;
    VARIANT value;
    VariantInit(&value);
    Bstr resource(kGamesNamespace);
    Bstr language(u"WQL");
    Bstr query(u"SELECT * FROM GAME");
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               reinterpret_cast<void**>(&locator)),
              S_OK);
    EXPECT_EQ(
        locator->ConnectServer(resource, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
        WBEM_S_NO_ERROR);
    EXPECT_EQ(services->ExecQuery(language, query, 0, nullptr, &enumerator), WBEM_S_NO_ERROR);
    EXPECT_EQ(enumerator->Next(WBEM_INFINITE, 1, &object, &returned), WBEM_S_NO_ERROR);
    EXPECT_EQ(object->Get(u"InstanceID", 0, &value, nullptr, nullptr), WBEM_S_NO_ERROR);
    VARTYPE type = V_VT(&value);
    VariantClear(&value);
    object->Release();
    enumerator->Release();
    services->Release();
    locator->Release();
    return type;
  };
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  {
    standin::ScopedTestMachine machine;
    ASSERT_TRUE(standin::StoreGameRegistration(game));
    standin::OverrideWmiInstanceId(game.gdfBinaryPath, std::nullopt);
    EXPECT_EQ(firstInstanceIdType(), VT_NULL);
  }
  standin::ScopedTestMachine machine;
  ASSERT_TRUE(standin::StoreGameRegistration(game));
  EXPECT_EQ(firstInstanceIdType(), VT_BSTR);
  CoUninitialize();
}

TEST_F(WmiTest, ProxyBlanketOnWmiObjectsOnly) {
  const auto blanket = [](IUnknown* proxy) {
    return CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                             RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                             EOAC_NONE);
  };
  EXPECT_EQ(blanket(services_), S_OK);
  EXPECT_EQ(blanket(nullptr), E_INVALIDARG);
  IEnumWbemClassObject* enumerator = nullptr;
  ASSERT_EQ(ExecQuery(u"SELECT * FROM GAME", &enumerator), WBEM_S_NO_ERROR);
  EXPECT_EQ(blanket(enumerator), S_OK);
  enumerator->Release();
  // An in-process object that is not a proxy has no blanket to set.
  IXMLDOMDocument* document = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                             reinterpret_cast<void**>(&document)),
            S_OK);
  EXPECT_EQ(blanket(document), E_NOINTERFACE);
  document->Release();
}

TEST_F(WmiTest, InjectedFaults) {
  // What a call left in its caller's slots: "null", "untouched" (as it was
  // before the call), "empty" (VT_EMPTY), "object", a string's text or an
  // object's module path; "-" for a call that hands out nothing.
  const auto handed = [](IUnknown* object) -> std::string {
    if (!object) return "null";
    if (object == Garbage<IUnknown>()) return "untouched";
    object->Release();
    return "object";
  };
  IEnumWbemClassObject* enumerator = nullptr;  // a fresh query's, for each row
  IWbemClassObject* alpha = nullptr;           // the first game's object, for each row

  using Call = std::function<HRESULT(std::string * left)>;
  // Creations: each from a locator or query of its own.
  const Call connect = [&](std::string* left) {
    IWbemServices* services = Garbage<IWbemServices>();
    HRESULT hr = Connect(kGamesNamespace, &services);
    *left = handed(services);
    return hr;
  };
  const Call execQuery = [&](std::string* left) {
    IEnumWbemClassObject* out = Garbage<IEnumWbemClassObject>();
    HRESULT hr = ExecQuery(u"SELECT * FROM GAME", &out);
    *left = handed(out);
    return hr;
  };
  // Next on the row's query: how many it reported and what it handed out.
  const auto next = [&](ULONG count) -> Call {
    return [&, count](std::string* left) {
      IWbemClassObject* objects[2] = {Garbage<IWbemClassObject>(), Garbage<IWbemClassObject>()};
      ULONG returned = 99;
      HRESULT hr = enumerator->Next(5000, count, objects, &returned);
      *left = std::to_string(returned) + " returned";
      for (ULONG i = 0; i < count; ++i) {
        IWbemClassObject* object = objects[i];
        if (object && object != Garbage<IWbemClassObject>()) {
          *left += ", " + Narrow(Text(object, u"GDFBinaryPath").value_or(u"?"));
          object->Release();
        } else {
          *left += ", " + handed(object);
        }
      }
      return hr;
    };
  };
  // Get on the first game's object, into a value that holds a number.
  const auto get = [&](const char16_t* property) -> Call {
    return [&, property](std::string* left) {
      VARIANT value;
      VariantInit(&value);
      V_VT(&value) = VT_I4;
      V_I4(&value) = 7;
      HRESULT hr = alpha->Get(property, 0, &value, nullptr, nullptr);
      if (V_VT(&value) == VT_I4 && V_I4(&value) == 7)
        *left = "untouched";
      else if (V_VT(&value) == VT_EMPTY)
        *left = "empty";
      else if (V_VT(&value) == VT_BSTR)
        *left = Narrow(V_BSTR(&value));
      else
        *left = "type " + std::to_string(V_VT(&value));
      VariantClear(&value);
      return hr;
    };
  };
  const Call blanket = [&](std::string* left) {
    *left = "-";
    return CoSetProxyBlanket(services_, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                             RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                             EOAC_NONE);
  };

  const auto fail = [](HRESULT code) {
    return [code](const char* site) { standin::InjectFault(site, code); };
  };
  const auto noResult = [](const char* site) { standin::InjectNoInterface(site); };
  const auto outOfMemory = [](const char* site) { standin::InjectOutOfMemory(site); };
  const std::string alphaPath = Narrow(alpha_.gdfBinaryPath);
  const std::string betaPath = Narrow(beta_.gdfBinaryPath);
  const std::string alphaId = Narrow(standin::GuidText(alpha_.instanceId));
  const struct {
    const char* site;
    const char* fault;
    std::function<void(const char*)> arm;
    Call call;
    HRESULT result;
    std::string left;
    // The same call once the fault is spent: a faulted Next used up no
    // object, a faulted Get changed nothing.
    HRESULT spentResult;
    std::string spentLeft;
  } rows[] = {
      // Creations: a failure, or success without an object.
      {"IWbemLocator::ConnectServer", "failure", fail(WBEM_E_FAILED), connect, WBEM_E_FAILED,
       "null", WBEM_S_NO_ERROR, "object"},
      {"IWbemLocator::ConnectServer", "no object", noResult, connect, WBEM_S_NO_ERROR, "null",
       WBEM_S_NO_ERROR, "object"},
      {"IWbemServices::ExecQuery", "failure", fail(WBEM_E_OUT_OF_MEMORY), execQuery,
       WBEM_E_OUT_OF_MEMORY, "null", WBEM_S_NO_ERROR, "object"},
      {"IWbemServices::ExecQuery", "no object", noResult, execQuery, WBEM_S_NO_ERROR, "null",
       WBEM_S_NO_ERROR, "object"},
      // Next: a failure, or objects reported but none handed out.
      {"IEnumWbemClassObject::Next", "failure", fail(WBEM_E_FAILED), next(1), WBEM_E_FAILED,
       "0 returned, null", WBEM_S_NO_ERROR, "1 returned, " + alphaPath},
      {"IEnumWbemClassObject::Next", "no object", noResult, next(1), WBEM_S_NO_ERROR,
       "1 returned, null", WBEM_S_NO_ERROR, "1 returned, " + alphaPath},
      {"IEnumWbemClassObject::Next", "no object, two asked", noResult, next(2), WBEM_S_FALSE,
       "1 returned, null, null", WBEM_S_NO_ERROR, "2 returned, " + alphaPath + ", " + betaPath},
      // Get: a failure leaves the value alone; success without a value
      // leaves it empty; a string that cannot be made leaves it alone.
      {"IWbemClassObject::Get", "failure", fail(WBEM_E_FAILED), get(u"InstanceID"), WBEM_E_FAILED,
       "untouched", WBEM_S_NO_ERROR, alphaId},
      {"IWbemClassObject::Get", "no value", noResult, get(u"InstanceID"), WBEM_S_NO_ERROR, "empty",
       WBEM_S_NO_ERROR, alphaId},
      {"SysAllocString", "out of memory", outOfMemory, get(u"Name"), WBEM_E_OUT_OF_MEMORY,
       "untouched", WBEM_S_NO_ERROR, "Alpha"},
      {"CoSetProxyBlanket", "failure", fail(E_ACCESSDENIED), blanket, E_ACCESSDENIED, "-", S_OK,
       "-"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.site) + ": " + row.fault);
    ASSERT_EQ(ExecQuery(u"SELECT * FROM GAME", &enumerator), WBEM_S_NO_ERROR);
    {
      IEnumWbemClassObject* first = nullptr;
      ASSERT_EQ(ExecQuery(u"SELECT * FROM GAME", &first), WBEM_S_NO_ERROR);
      ULONG returned = 0;
      ASSERT_EQ(first->Next(5000, 1, &alpha, &returned), WBEM_S_NO_ERROR);
      first->Release();
      ASSERT_NE(alpha, nullptr);
      ASSERT_EQ(Text(alpha, u"GDFBinaryPath"), alpha_.gdfBinaryPath);
    }
    row.arm(row.site);
    std::string left;
    EXPECT_EQ(row.call(&left), row.result);
    EXPECT_EQ(left, row.left);
    EXPECT_EQ(row.call(&left), row.spentResult);
    EXPECT_EQ(left, row.spentLeft);
    standin::ClearFaults();
    alpha->Release();
    alpha = nullptr;
    enumerator->Release();
    enumerator = nullptr;
  }
}

}  // namespace
