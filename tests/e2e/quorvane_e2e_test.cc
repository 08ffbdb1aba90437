// The built tool end to end: a fresh simulated machine per case, the sample
// game packed by gdfpack, quorvane run in the game's folder as an installer
// runs it, and the outcome read with quorvane-machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/testing/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvane-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    machine_ = root_ + "/machine";
    game_ = root_ + "/Lanterns of Ostry";
    fs::create_directories(game_);
    ASSERT_EQ(Tool({"init", "--skip-pause", machine_}).exitStatus, 0);
  }
  void TearDown() override { fs::remove_all(root_); }

  testing_support::ProgramResult Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUORVANE_MACHINE_TOOL);
    return RunProgram(arguments, "", {});
  }
  void PackSample() {
    ASSERT_EQ(RunProgram({GDFPACK, QUORVANE_SOURCE_DIR "/samples/demo_game.xml", "-o",
                          game_ + "/game_gdf.dll"},
                         "", {})
                  .exitStatus,
              0);
  }
  int Quorvane(std::vector<std::string> arguments, const std::string& folder) {
    arguments.insert(arguments.begin(), QUORVANE_BINARY);
    auto result = RunProgram(arguments, folder, {{"QUORVANE_MACHINE", machine_}});
    EXPECT_EQ(result.output, "") << "the tool writes nothing to standard output";
    return result.exitStatus;
  }
  std::string Show() { return Tool({"show", machine_}).output; }

  std::string root_, machine_, game_;
};

TEST_F(EndToEnd, InstallsAndRemovesTheSampleGame) {
  PackSample();
  EXPECT_EQ(Quorvane({}, game_), 0);
  std::string shown = Show();
  EXPECT_NE(shown.find("Lanterns of Ostrý"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Lanterns of Ostry\\game_gdf.dll"), std::string::npos) << shown;
  EXPECT_NE(shown.find("pause of 1000 ms"), std::string::npos) << shown;

  EXPECT_EQ(Quorvane({"-remove"}, game_), 0);
  shown = Show();
  EXPECT_EQ(shown.find("Lanterns of Ostrý"), std::string::npos) << shown;
}

TEST_F(EndToEnd, FolderWithoutModuleFails) {
  EXPECT_EQ(Quorvane({}, game_), 1);
  EXPECT_NE(Show().find("Games Explorer registrations:\n  (none)"), std::string::npos);
}

TEST_F(EndToEnd, UsageBoxRegistersNothing) {
  PackSample();
  EXPECT_EQ(Quorvane({"-remove", "/?"}, game_), 0);
  std::string shown = Show();
  EXPECT_NE(shown.find("message box \"Quorvane\": This application is not intended to be used "
                       "directly."),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Games Explorer registrations:\n  (none)"), std::string::npos) << shown;
}

// The log in show: each run's boxes and pauses below its command line.
TEST_F(EndToEnd, ShowMarksWhereEachRunBegins) {
  PackSample();
  EXPECT_EQ(Quorvane({}, game_), 0);
  EXPECT_EQ(Quorvane({"-remove"}, game_), 0);  // shows nothing, so it is not listed
  EXPECT_EQ(Quorvane({"-game", "C:\\Games\\A B", "/?"}, game_), 0);
  std::string shown = Show();
  const std::regex log(
      "\nMessage boxes and pauses:\n"
      "  run of quorvane \\(process [0-9]+\\)\n"
      "    pause of 1000 ms\n"
      "  run of quorvane -game \"C:\\\\Games\\\\A B\" /\\? \\(process [0-9]+\\)\n"
      "    message box \"Quorvane\": This application is not intended to be used directly\\.[^\n]*\n$");
  EXPECT_TRUE(std::regex_search(shown, log)) << shown;
}

// Every command takes the machine folder as --machine DIR, and show, init,
// reg export and path also as their last argument; the environment's machine
// is then not used.
TEST_F(EndToEnd, EveryCommandTakesTheMachineFolder) {
  PackSample();
  ASSERT_EQ(Quorvane({}, game_), 0);
  const std::string elsewhere = root_ + "/no-machine-here";
  const std::string games = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games";
  const struct {
    std::vector<std::string> arguments;
    std::string output;  // part of what it prints
  } cases[] = {
      {{"show", machine_}, "Lanterns of Ostr"},
      {{"show", "--machine", machine_}, "Lanterns of Ostr"},
      {{"--machine=" + machine_, "show"}, ""},  // options follow the command
      {{"reg", "export", games, machine_}, "\"Name\"=\"Lanterns of Ostr"},
      {{"reg", "export", "--machine", machine_, games}, "\"Name\"=\"Lanterns of Ostr"},
      {{"reg", "export", "--machine=" + machine_}, "\"Name\"=\"Lanterns of Ostr"},
      {{"path", "C:\\Games", machine_}, machine_ + "/drive_c/Games\n"},
      {{"path", "--machine", machine_, "C:\\Games"}, machine_ + "/drive_c/Games\n"},
      {{"init", "--edition", "xp", "--skip-pause", "--machine", machine_}, "Windows XP"},
      {{"show", machine_, "--machine", machine_}, ""},
      {{"reg", "export", games, machine_, machine_}, ""},
      {{"show", "--machine"}, ""},
      {{"path", "C:\\Games"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.arguments;
    argv.insert(argv.begin(), QUORVANE_MACHINE_TOOL);
    auto result = RunProgram(argv, "", {{"QUORVANE_MACHINE", elsewhere}});
    std::string what = c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : "");
    if (c.output.empty()) {
      EXPECT_NE(result.exitStatus, 0) << what << ": " << result.output;
      EXPECT_NE(result.errors, "") << what;
    } else {
      EXPECT_EQ(result.exitStatus, 0) << what << ": " << result.errors;
      EXPECT_NE(result.output.find(c.output), std::string::npos) << what << ": " << result.output;
    }
  }
  EXPECT_FALSE(fs::exists(elsewhere)) << "no command made the environment's machine";
  EXPECT_NE(Show().find("Windows XP"), std::string::npos) << "init took --machine";
}

}  // namespace
