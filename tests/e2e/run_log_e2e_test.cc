// The run log changes nothing the tool does: every edition, GDF kind and run
// sequence, and the common failures, run on two fresh machines alike, once
// without and once with -log; both machines must then hold the same registry,
// files, message boxes and log of pauses, and each run end with the same
// exit status and output.  The log itself must say how each run ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "tests/testing/machine_dump.h"
#include "tests/testing/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

enum class Gdf { kPrimary, kNoPrimary, kNoPlay, kNoModule };

struct Case {
  std::string name;
  standin::Edition edition;
  bool standardUser;
  Gdf gdf;
  std::vector<std::vector<std::string>> runs;  // the arguments of each run, in order
  std::string logSays = "  Route: ";           // what the log must hold
};

const std::vector<std::string> kInstall = {};
const std::vector<std::string> kRemove = {"-remove"};

std::string SampleWith(Gdf gdf) {
  std::ifstream file(QUORVANE_SOURCE_DIR "/samples/demo_game.xml");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto cut = [&](const std::string& from, const std::string& to) {
    const std::size_t begin = text.find(from);
    const std::size_t end = text.find(to, begin);
    text.erase(begin, end + to.size() - begin);
  };
  if (gdf == Gdf::kNoPrimary) cut("<Primary>", "</Primary>");
  if (gdf == Gdf::kNoPlay) cut("<Play>", "</Play>");
  return text;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> runs;
  } sequences[] = {
      {"Install", {kInstall}},
      {"InstallThenRemove", {kInstall, kRemove}},
      {"RemoveOnly", {kRemove}},
  };
  const char* gdfNames[] = {"Primary", "NoPrimary", "NoPlay"};
  for (auto edition : {standin::Edition::kXp, standin::Edition::kVista, standin::Edition::kWin7}) {
    for (auto gdf : {Gdf::kPrimary, Gdf::kNoPrimary, Gdf::kNoPlay}) {
      for (const auto& sequence : sequences) {
        const bool explorer2 = edition == standin::Edition::kWin7 && gdf == Gdf::kPrimary;
        cases.push_back({std::string(standin::EditionName(edition)) + "_" +
                             gdfNames[static_cast<int>(gdf)] + "_" + sequence.name,
                         edition, false, gdf, sequence.runs,
                         gdf == Gdf::kNoPlay && !explorer2 && sequence.runs[0].empty()
                             ? "GDF has no play tasks. Message box \"Quorvane\": "
                             : "  Route: "});
      }
    }
  }
  // The common failures: access denied to the machine's keys, no module.
  cases.push_back({"xp_StandardUser_Install",
                   standin::Edition::kXp,
                   true,
                   Gdf::kPrimary,
                   {kInstall},
                   ": not opened for writing: 0x80070005 Access is denied."});
  cases.push_back({"vista_StandardUser_Install",
                   standin::Edition::kVista,
                   true,
                   Gdf::kNoPrimary,
                   {kInstall, kRemove},
                   "  IGameExplorer::"});
  cases.push_back({"win7_NoModule_Install",
                   standin::Edition::kWin7,
                   false,
                   Gdf::kNoModule,
                   {kInstall, kRemove},
                   "game_gdf.dll: not loaded: 0x80070002 The system cannot find the file"});
  return cases;
}

// A machine's state, line by line, with the instance IDs (random on each
// machine) written alike, as text and as the hexadecimal bytes of UTF-16
// text, and without the log's own switch in the command line that the
// machine records of each run.
std::vector<std::string> Comparable(const std::string& dump) {
  static const std::regex guid("\\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\}");
  static const std::regex guidUtf16("7B00([0-9A-F]{2}00){36}7D00");
  static const std::regex logSwitch(" -log Z:[^ \n]+");
  const std::string text = std::regex_replace(
      std::regex_replace(std::regex_replace(dump, guidUtf16, "(id as UTF-16)"), guid, "{id}"),
      logSwitch, "");
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string ReadLog(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream stream;
  stream << file.rdbuf();
  const std::string bytes = stream.str();
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return "(not UTF-16LE with BOM)";
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return standin::Utf16ToUtf8(units);
}

class RunLogSameRuns : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvane-run-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A fresh machine with the game in C:\Games\Ostry; its game folder.
  std::string Machine(const std::string& name) {
    const Case& c = GetParam();
    const std::string machine = root_ + "/" + name;
    std::vector<std::string> init = {QUORVANE_MACHINE_TOOL, "init", "--skip-pause", "--edition",
                                     standin::EditionName(c.edition)};
    if (c.standardUser) init.push_back("--standard-user");
    init.push_back(machine);
    EXPECT_EQ(RunProgram(init, "", {}).exitStatus, 0);
    const std::string game = machine + "/drive_c/Games/Ostry";
    fs::create_directories(game);
    if (c.gdf != Gdf::kNoModule) {
      std::ofstream(root_ + "/gdf.xml") << SampleWith(c.gdf);
      EXPECT_EQ(RunProgram({GDFPACK, root_ + "/gdf.xml", "-o", game + "/game_gdf.dll"}, "", {})
                    .exitStatus,
                0);
    }
    return game;
  }

  std::string root_;
};

TEST_P(RunLogSameRuns, LeaveTheSameMachineWithAndWithoutTheLog) {
  const Case& c = GetParam();
  const std::string plainGame = Machine("plain");
  const std::string loggedGame = Machine("logged");
  const std::string log = root_ + "/quorvane.log";
  for (const auto& arguments : c.runs) {
    std::vector<std::string> plain = {QUORVANE_BINARY};
    plain.insert(plain.end(), arguments.begin(), arguments.end());
    std::vector<std::string> logged = {QUORVANE_BINARY, "-log", "Z:" + log};
    logged.insert(logged.end(), arguments.begin(), arguments.end());
    const auto without = RunProgram(plain, plainGame, {{"QUORVANE_MACHINE", root_ + "/plain"}});
    const auto with = RunProgram(logged, loggedGame, {{"QUORVANE_MACHINE", root_ + "/logged"}});
    EXPECT_EQ(with.exitStatus, without.exitStatus);
    EXPECT_EQ(with.output, "");
    EXPECT_EQ(without.output, "");
    EXPECT_EQ(with.errors, without.errors) << "the message boxes differ";
    // Each run says how it ended, last.
    const std::string text = ReadLog(log);
    const std::string ending = "  Exit status " + std::to_string(without.exitStatus) + "\r\n";
    EXPECT_EQ(text.size() >= ending.size() ? text.substr(text.size() - ending.size()) : text,
              ending)
        << text;
  }
  const std::vector<std::string> logged =
      Comparable(testing_support::DumpMachine(root_ + "/logged"));
  const std::vector<std::string> plain = Comparable(testing_support::DumpMachine(root_ + "/plain"));
  EXPECT_EQ(logged.size(), plain.size()) << "the machines hold a different number of things";
  for (std::size_t i = 0; i < logged.size() && i < plain.size(); ++i) {
    if (logged[i] != plain[i]) {
      ADD_FAILURE() << "the machines differ first at line " << i
                    << ":\n  with -log:    " << logged[i].substr(0, 300)
                    << "\n  without -log: " << plain[i].substr(0, 300);
      break;
    }
  }
  // One header per run, and why it ended as it did.
  const std::string text = ReadLog(log);
  EXPECT_NE(text.find(c.logSays), std::string::npos) << text;
  std::size_t headers = 0;
  for (std::size_t at = text.find("==== Quorvane "); at != std::string::npos;
       at = text.find("==== Quorvane ", at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, c.runs.size()) << text;
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, RunLogSameRuns, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
