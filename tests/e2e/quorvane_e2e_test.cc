// The built tool end to end: a fresh simulated machine per case, the sample
// game packed by gdfpack, quorvane run in the game's folder as an installer
// runs it, and the outcome read with quorvane-machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

}  // namespace
