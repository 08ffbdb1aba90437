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

  int Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "quorvane.exe");
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    standin::SetProcessArguments(static_cast<int>(pointers.size()), pointers.data());
    return RunQuorvane();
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
  // Stopping at -? or at a -game without a directory gives 0 and does nothing.
  testing_support::TraceLog trace;
  EXPECT_EQ(Run({"-?"}), 0);
  EXPECT_EQ(Run({"-game"}), 0);
  EXPECT_TRUE(trace.Calls("CoInitializeEx").empty());
}

TEST_F(RunTest, SeparatorAddedOnlyWhereItFits) {
  struct Case {
    std::string directory;
    std::u16string received;
  } cases[] = {
      {"C:\\Games\\Demo", u"C:\\Games\\Demo\\"},
      {"C:\\Games\\Demo/", u"C:\\Games\\Demo/"},
      {"", u""},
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
       0,
       false,
       "run.log",
       "  -game has no directory after it: nothing to do"},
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
