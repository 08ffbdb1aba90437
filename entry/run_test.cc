#include "entry/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/gameux/game_registrations.h"
#include "standin/process/command_line.h"
#include "standin/process/event_log.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/trace_log.h"

namespace {

const char kGdf[] =
    "<GameDefinitionFile><GameDefinition><Name>Run Game</Name><ExtendedProperties><GameTasks>"
    "<Play><Primary><FileTask path=\"g.exe\"/></Primary></Play>"
    "</GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";

// Runs the tool in C:\Games\Demo of a fresh Windows 7 machine whose pauses
// are skipped, with the given arguments.
class RunTest : public testing::Test {
 protected:
  RunTest() : machine_(Settings()) {}
  static standin::MachineSettings Settings() {
    standin::MachineSettings settings;
    settings.skipPause = true;
    return settings;
  }
  void SetUp() override {
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(u"C:\\Games\\Demo\\game_gdf.dll", kGdf));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(standin::DriveCFolder() + "/Games/Demo");
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    EXPECT_EQ(standin::ComInitCount(), 0);
  }

  int Run(std::vector<std::string> arguments, GAME_INSTALL_SCOPE scope = GIS_ALL_USERS) {
    arguments.insert(arguments.begin(), "quorvane.exe");
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    standin::SetProcessArguments(static_cast<int>(pointers.size()), pointers.data());
    return RunQuorvane(scope);
  }

  // Index of the first trace line that starts with `call`, or -1.
  static int Position(const std::vector<std::string>& lines, const std::string& call) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].compare(0, call.size(), call) == 0) return static_cast<int>(i);
    }
    return -1;
  }

  standin::ScopedTestMachine machine_;
  std::filesystem::path previous_;
};

// The per-user twin's run: the same sequence, with the current user's scope
// handed to the Games Explorer, and said in its log.
TEST_F(RunTest, TheTwinRegistersForTheCurrentUser) {
  testing_support::TraceLog trace;
  EXPECT_EQ(Run({"-log", "run.log"}, GIS_CURRENT_USER), 0);
  EXPECT_GE(Position(trace.Lines(),
                     "IGameExplorer2::InstallGame(L\"C:\\\\Games\\\\Demo\\\\game_gdf.dll\", "
                     "L\"C:\\\\Games\\\\Demo\\\\\", 2)"),
            0);
  const auto games = standin::ListGameRegistrations();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].installScope, static_cast<std::uint32_t>(GIS_CURRENT_USER));
  std::ifstream file(standin::DriveCFolder() + "/Games/Demo/run.log", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  std::u16string log;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    log += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                 static_cast<unsigned char>(text[i + 1]) << 8);
  }
  EXPECT_NE(log.find(u"Scope: the current user"), std::u16string::npos);
  EXPECT_NE(log.find(u", current user): 0x00000000"), std::u16string::npos);
}

TEST_F(RunTest, RemovalThenPauseThenInstallation) {
  testing_support::TraceLog trace;
  EXPECT_EQ(Run({}), 0);
  auto lines = trace.Lines();
  int removal =
      Position(lines, "IGameExplorer2::UninstallGame(L\"C:\\\\Games\\\\Demo\\\\game_gdf.dll\")");
  int pause = Position(lines, "Sleep(1000)");
  int installation = Position(lines,
                              "IGameExplorer2::InstallGame(L\"C:\\\\Games\\\\Demo\\\\game_gdf."
                              "dll\", L\"C:\\\\Games\\\\Demo\\\\\"");
  ASSERT_GE(removal, 0);
  EXPECT_GT(pause, removal);
  EXPECT_GT(installation, pause);

  bool paused = false;
  for (const auto& event : standin::ReadEvents()) {
    if (event.kind == "Sleep" && event.text == "1000") paused = true;
  }
  EXPECT_TRUE(paused) << "the pause of 1000 ms was not asked for";
  auto registration = standin::FindGameRegistration(u"C:\\Games\\Demo\\game_gdf.dll");
  ASSERT_TRUE(registration.has_value());
  EXPECT_EQ(registration->gameInstallPath, u"C:\\Games\\Demo\\");
}

TEST_F(RunTest, ExitStatusFollowsTheFinalResultOnly) {
  // A failing removal before the installation is dropped.
  standin::InjectFault("IGameExplorer2::UninstallGame", E_FAIL);
  EXPECT_EQ(Run({}), 0);
  standin::ClearFaults();
  // Removal alone: S_OK, then S_FALSE (nothing registered) both give 0.
  EXPECT_EQ(Run({"-remove"}), 0);
  EXPECT_FALSE(standin::FindGameRegistration(u"C:\\Games\\Demo\\game_gdf.dll").has_value());
  EXPECT_EQ(Run({"-remove"}), 0);
  // Any negative final result gives 1.
  standin::InjectFault("IGameExplorer2::InstallGame", E_ACCESSDENIED);
  EXPECT_EQ(Run({}), 1);
  standin::ClearFaults();
  EXPECT_EQ(Run({"absent.dll"}), 1);
  EXPECT_EQ(Run({"-remove", "absent.dll"}), 1);
  // Stopping at -? gives 0; at a -game without a directory (an
  // uninstaller's empty folder variable) 1, since nothing asked for was
  // done.  Neither does anything: a game registered stays so.
  EXPECT_EQ(Run({}), 0);
  testing_support::TraceLog trace;
  EXPECT_EQ(Run({"-?"}), 0);
  EXPECT_EQ(Run({"-game"}), 1);
  EXPECT_EQ(Run({"-remove", "-game"}), 1);
  EXPECT_EQ(Run({"/REMOVE", "/Game"}), 1);
  EXPECT_TRUE(trace.Calls("CoInitializeEx").empty());
  EXPECT_TRUE(standin::FindGameRegistration(u"C:\\Games\\Demo\\game_gdf.dll").has_value());
}

// A current directory the tool cannot read (longer than its path buffer,
// or a failure) leaves no install directory or module to stand on: the run
// fails, and changes nothing, rather than register relative paths.
TEST_F(RunTest, UnreadableCurrentDirectoryFailsAndChangesNothing) {
  EXPECT_EQ(Run({}), 0);
  const auto before = standin::ListGameRegistrations();
  ASSERT_EQ(before.size(), 1u);

  // 1 + 3 * 100 characters below C:\Games: more than 259.
  std::filesystem::path deep = standin::DriveCFolder() + "/Games";
  for (char letter : {'a', 'b', 'c'}) deep /= std::string(100, letter);
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(standin::DriveCFolder() + "/Games/Demo/game_gdf.dll",
                             deep / "game_gdf.dll");
  std::filesystem::current_path(deep);
  testing_support::TraceLog trace;
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(Run({"-remove"}), 1);
  EXPECT_EQ(Run({"-log", "run.log"}), 1);
  EXPECT_TRUE(trace.Calls("CoInitializeEx").empty());
  EXPECT_TRUE(std::filesystem::exists(deep / "run.log"));
  // -? still shows its box and exits 0.
  EXPECT_EQ(Run({"-?"}), 0);

  std::filesystem::current_path(standin::DriveCFolder() + "/Games/Demo");
  standin::InjectFault("GetCurrentDirectoryW", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Run({"-remove"}), 1);
  standin::ClearFaults();
  const auto after = standin::ListGameRegistrations();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].gdfBinaryPath, before[0].gdfBinaryPath);
}

TEST_F(RunTest, SeparatorAddedOnlyWhereItFits) {
  struct Case {
    std::string directory;
    std::u16string received;
  } cases[] = {
      {"C:\\Games\\Demo", u"C:\\Games\\Demo\\"},
      {"C:\\Games\\Demo/", u"C:\\Games\\Demo/"},
      {std::string(259, 'x'), std::u16string(259, u'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run({"-game", c.directory, "C:\\Games\\Demo\\game_gdf.dll"}), 0);
    auto registration = standin::FindGameRegistration(u"C:\\Games\\Demo\\game_gdf.dll");
    ASSERT_TRUE(registration.has_value());
    EXPECT_EQ(registration->gameInstallPath, c.received) << c.directory;
  }
}

// -log takes the next element as its file, whatever it looks like, and
// changes nothing else; without a file after it the switch is dropped.
TEST_F(RunTest, LogSwitchTakesItsFileAndChangesNothingElse) {
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    bool registered;
    const char* logFile;  // in the game's folder; null: no log written
    const char* logSays;
  } cases[] = {
      {{"-log", "run.log"}, 0, true, "run.log", "  Installation ended: 0x00000000 "},
      {{"/LOG", "run.log", "-remove"}, 0, false, "run.log", "  Removal only, of module "},
      {{"-Log", "-remove"}, 0, true, "-remove", "  Removal, then installation, of module "},
      {{"-log"}, 0, true, nullptr, nullptr},
      {{"-log", "run.log", "-?"},
       0,
       false,
       "run.log",
       "  Message box \"Quorvane\": This application is not intended to be used directly."},
      {{"-log", "run.log", "-game"},
       1,
       false,
       "run.log",
       "  -game has no directory after it: nothing done, the run fails"},
      {{"-log", "run.log", "-game", ""},
       1,
       false,
       "run.log",
       "  -game has an empty directory after it: nothing done, the run fails"},
      {{"-log", "run.log", "-remove", "-game", "", "C:\\Games\\Demo\\game_gdf.dll"},
       1,
       false,
       "run.log",
       "  -game has an empty directory after it: nothing done, the run fails"},
  };
  const std::filesystem::path folder = standin::DriveCFolder() + "/Games/Demo";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0]);
    Run({"-remove"});
    EXPECT_EQ(Run(c.arguments), c.exitStatus);
    EXPECT_EQ(standin::FindGameRegistration(u"C:\\Games\\Demo\\game_gdf.dll").has_value(),
              c.registered);
    if (!c.logFile) {
      EXPECT_FALSE(std::filesystem::exists(folder / "run.log"));
      continue;
    }
    std::ifstream file(folder / c.logFile, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::u16string units;
    for (std::size_t i = 2; i + 1 < bytes.str().size(); i += 2) {
      units += static_cast<char16_t>(static_cast<unsigned char>(bytes.str()[i]) |
                                     (static_cast<unsigned char>(bytes.str()[i + 1]) << 8));
    }
    const std::string text = standin::Utf16ToUtf8(units);
    EXPECT_NE(text.find(c.logSays), std::string::npos) << text;
    EXPECT_NE(text.find("  Exit status " + std::to_string(c.exitStatus) + "\r\n"),
              std::string::npos)
        << text;
    std::filesystem::remove(folder / c.logFile);
  }
}

}  // namespace
