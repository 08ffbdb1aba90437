// The built tool among files that are not what they seem: a FIFO where the
// module or the trace file should be, and task names that Windows refuses as
// file names.  Each run is bounded by timeout(1), so a run that waits on a
// FIFO fails the test instead of holding it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/testing/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

constexpr int kTimedOut = 124;  // timeout(1)'s status for a program it had to stop

class SpecialFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvane-special-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    machine_ = root_ + "/machine";
    game_ = root_ + "/game";
    fs::create_directories(game_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Init(const std::string& edition) {
    ASSERT_EQ(
        RunProgram({QUORVANE_MACHINE_TOOL, "init", "--skip-pause", "--edition", edition, machine_},
                   "", {})
            .exitStatus,
        0);
  }
  void Pack(const std::string& gdfText) {
    const std::string source = root_ + "/gdf.xml";
    std::ofstream(source, std::ios::binary) << gdfText;
    ASSERT_EQ(RunProgram({GDFPACK, source, "-o", game_ + "/game_gdf.dll"}, "", {}).exitStatus, 0);
  }
  testing_support::ProgramResult Quorvane(std::vector<std::string> arguments,
                                          const std::string& trace = "") {
    arguments.insert(arguments.begin(), {"/usr/bin/timeout", "10", QUORVANE_BINARY});
    std::vector<std::pair<std::string, std::string>> environment = {{"QUORVANE_MACHINE", machine_}};
    if (!trace.empty()) environment.emplace_back("QUORVANE_TRACE", trace);
    return RunProgram(arguments, game_, environment);
  }
  std::string Show() {
    return RunProgram({QUORVANE_MACHINE_TOOL, "show", machine_}, "", {}).output;
  }
  // The shortcut files below the machine's common task folders.
  std::vector<std::string> Shortcuts() {
    std::vector<std::string> names;
    const fs::path root = fs::path(machine_) / "drive_c/ProgramData/Microsoft/Windows/GameExplorer";
    if (!fs::exists(root)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::string root_, machine_, game_;
};

std::string Sample() {
  std::ifstream file(QUORVANE_SOURCE_DIR "/samples/demo_game.xml");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(SpecialFiles, AFifoAsTheModuleFailsTheRunAtOnce) {
  Init("win10");
  ASSERT_EQ(mkfifo((game_ + "/game_gdf.dll").c_str(), 0644), 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-remove"}, {"game_gdf.dll"}}) {
    const auto result = Quorvane(arguments);
    EXPECT_EQ(result.exitStatus, 1) << (result.exitStatus == kTimedOut ? "waited on the FIFO" : "")
                                    << " with " << arguments.size() << " argument(s)";
  }
  EXPECT_TRUE(fs::is_fifo(game_ + "/game_gdf.dll"));
}

TEST_F(SpecialFiles, AFifoAsTheTraceFileIsReportedAndTheRunCompletes) {
  Init("vista");
  Pack(Sample());
  const std::string fifo = root_ + "/trace.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const auto result = Quorvane({}, fifo);
  ASSERT_NE(result.exitStatus, kTimedOut) << "waited on the FIFO nobody reads";
  EXPECT_EQ(result.exitStatus, 0);
  // Said once, naming the file, and the run goes on untraced.
  const std::string message = "QUORVANE_TRACE: cannot write the trace to " + fifo;
  EXPECT_NE(result.errors.find(message), std::string::npos) << result.errors;
  EXPECT_EQ(result.errors.find(message), result.errors.rfind(message)) << result.errors;
  EXPECT_EQ(Shortcuts().size(), 6u);

  // A trace file that can be written is written as before, and nothing is said.
  const std::string file = root_ + "/trace.txt";
  const auto traced = Quorvane({"-remove"}, file);
  EXPECT_EQ(traced.exitStatus, 0);
  EXPECT_EQ(traced.errors.find("QUORVANE_TRACE"), std::string::npos) << traced.errors;
  EXPECT_GT(fs::file_size(file), 0u);
}

// Task names a file name cannot carry get no shortcut; the others, spaces,
// dots and all, get theirs, and the installation succeeds.
TEST_F(SpecialFiles, TaskNamesWindowsRefusesGetNoShortcut) {
  Init("win10");
  std::string gdf = Sample();
  const struct {
    const char* from;
    const char* to;
  } renames[] = {
      {"name=\"Play windowed\"", "name=\"Play &lt;windowed&gt;?\""},
      {"name=\"Level editor\"", "name=\"CON\""},
      {"name=\"Read me\"", "name=\"Read|me*\""},
      {"name=\"Lantern Works on the web\"", "name=\"nul.txt\""},
      {"name=\"Shared launcher settings\"", "name=\"Shared launcher v1.2 sett\xC3\xAEngs\""},
  };
  for (const auto& rename : renames) {
    const std::size_t at = gdf.find(rename.from);
    ASSERT_NE(at, std::string::npos) << rename.from;
    gdf.replace(at, std::string(rename.from).size(), rename.to);
  }
  Pack(gdf);
  const auto result = Quorvane({});
  EXPECT_EQ(result.exitStatus, 0);
  std::vector<std::string> names = Shortcuts();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Play.lnk", "Shared launcher v1.2 sett\xC3\xAEngs.lnk"}));

  EXPECT_EQ(Quorvane({"-remove"}).exitStatus, 0);
  EXPECT_TRUE(Shortcuts().empty());
}

TEST_F(SpecialFiles, ShowReadsNoMoreOfAShortcutThanAShellLinkCanBe) {
  Init("win10");
  const fs::path folder =
      fs::path(machine_) / "drive_c/ProgramData/Microsoft/Windows/GameExplorer/{ID}/PlayTasks/0";
  fs::create_directories(folder);
  // A sparse file of 64 MiB, far larger than any shell link: it is not read.
  {
    std::ofstream huge(folder / "huge.lnk", std::ios::binary);
    huge.seekp((std::streamoff(64) << 20) - 1);
    huge.put('\0');
  }
  const auto result =
      RunProgram({"/usr/bin/timeout", "10", QUORVANE_MACHINE_TOOL, "show", machine_}, "", {});
  ASSERT_NE(result.exitStatus, kTimedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("huge.lnk\n    (not a shell link: larger than any)"),
            std::string::npos)
      << result.output;
}

}  // namespace
