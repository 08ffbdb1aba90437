// The built tool end to end: a fresh simulated machine per case, the sample
// game packed by gdfpack, quorvane run in the game's folder as an installer
// runs it, and the outcome read with quorvane-machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// An empty -game directory (an installer's quoted folder variable that came
// out empty) is refused as a missing one: nothing registered, no relative
// paths, exit status 1, on the upgrade route and through the Games Explorer.
TEST_F(EndToEnd, EmptyGameDirectoryIsRefused) {
  PackSample();
  for (const char* edition : {"xp", "win7"}) {
    SCOPED_TRACE(edition);
    ASSERT_EQ(Tool({"init", "--skip-pause", "--edition", edition, machine_}).exitStatus, 0);
    EXPECT_EQ(Quorvane({"-game", ""}, game_), 1);
    EXPECT_EQ(Quorvane({"-log", "run.log", "-game", "", "game_gdf.dll"}, game_), 1);
    const std::string shown = Show();
    EXPECT_NE(shown.find("Games Explorer registrations:\n  (none)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("GameInstallPath"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Lanterns of Ostr"), std::string::npos) << shown;
    ASSERT_TRUE(fs::exists(game_ + "/run.log"));
    fs::remove(game_ + "/run.log");
    // A -log after the empty directory is still written, and says why.
    EXPECT_EQ(Quorvane({"-game", "", "-log", "late.log"}, game_), 1);
    std::ifstream file(game_ + "/late.log", std::ios::binary);
    const std::string late{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string why;  // the log's UTF-16 for the ASCII text
    for (char c : std::string("-game has an empty directory after it")) why += {c, '\0'};
    EXPECT_NE(late.find(why), std::string::npos);
    fs::remove(game_ + "/late.log");
  }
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
      "    message box \"Quorvane\": This application is not intended to be used "
      "directly\\.[^\n]*\n$");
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
    int exitStatus;
    std::string text;  // part of what it prints: on standard output if 0, else on standard error
  } cases[] = {
      {{"show", machine_}, 0, "Lanterns of Ostr"},
      {{"show", "--machine", machine_}, 0, "Lanterns of Ostr"},
      {{"reg", "export", games, machine_}, 0, "\"Name\"=\"Lanterns of Ostr"},
      {{"reg", "export", "--machine", machine_, games}, 0, "\"Name\"=\"Lanterns of Ostr"},
      {{"reg", "export", "--machine=" + machine_}, 0, "\"Name\"=\"Lanterns of Ostr"},
      {{"path", "C:\\Games", machine_}, 0, machine_ + "/drive_c/Games\n"},
      {{"path", "--machine", machine_, "C:\\Games"}, 0, machine_ + "/drive_c/Games\n"},
      {{"init", "--edition", "xp", "--skip-pause", "--machine", machine_}, 0, "Windows XP"},
      {{"--machine=" + machine_, "show"}, 2, "unknown command"},  // options follow the command
      {{"show", machine_, "--machine", machine_}, 2, "more than one machine folder"},
      {{"reg", "export", games, machine_, machine_}, 2, "more than one machine folder"},
      {{"reg", "export", machine_}, 2, "--machine DIR"},  // a folder where the key goes
      {{"show", "--machine"}, 2, "--machine needs the machine folder"},
      {{"show", "--verbose", machine_}, 2, "unknown option '--verbose'"},
      {{"path", "C:\\Games"}, 2, "no machine in " + elsewhere},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.arguments;
    argv.insert(argv.begin(), QUORVANE_MACHINE_TOOL);
    auto result = RunProgram(argv, "", {{"QUORVANE_MACHINE", elsewhere}});
    std::string what = c.arguments[0] + " " + c.arguments[1];
    EXPECT_EQ(result.exitStatus, c.exitStatus) << what << ": " << result.errors;
    const std::string& printed = c.exitStatus == 0 ? result.output : result.errors;
    EXPECT_NE(printed.find(c.text), std::string::npos) << what << ": " << printed;
  }
  EXPECT_FALSE(fs::exists(elsewhere)) << "no command made the environment's machine";
  EXPECT_NE(Show().find("Windows XP"), std::string::npos) << "init took --machine";
}

// A GDF the Games Explorer refuses fails the installation wherever there is
// one; without it (xp) nothing judges the GDF and it installs.
TEST_F(EndToEnd, GamesExplorerRefusesAGameIdWithoutBraces) {
  std::ifstream sample(QUORVANE_SOURCE_DIR "/samples/demo_game.xml", std::ios::binary);
  std::string gdf((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  const std::string braced = "\"{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}\"";
  ASSERT_NE(gdf.find(braced), std::string::npos);
  gdf.replace(gdf.find(braced), braced.size(), "\"3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853\"");
  std::ofstream(root_ + "/unbraced.xml", std::ios::binary) << gdf;
  for (const auto& [edition, status] :
       std::vector<std::pair<std::string, int>>{{"win7", 1}, {"vista", 1}, {"xp", 0}}) {
    ASSERT_EQ(Tool({"init", "--edition", edition, "--skip-pause", machine_}).exitStatus, 0);
    ASSERT_EQ(RunProgram({GDFPACK, root_ + "/unbraced.xml", "-o", game_ + "/game_gdf.dll"}, "", {})
                  .exitStatus,
              0);
    EXPECT_EQ(Quorvane({}, game_), status) << edition;
    const std::string shown = Show();
    EXPECT_NE(shown.find("Games Explorer registrations:\n  (none)"), std::string::npos) << edition;
    const bool noUpgradeEntry =
        shown.find(
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
            "GamesToFindOnWindowsUpgrade\n    (none)") != std::string::npos;
    EXPECT_EQ(noUpgradeEntry, edition != "xp") << edition << "\n" << shown;
  }
}

}  // namespace
