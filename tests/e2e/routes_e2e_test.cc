// Every edition, GDF kind and run sequence end to end: the built quorvane on
// a fresh machine (pauses skipped), then what the machine holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "identity/upgrade_keys.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/machine.h"
#include "standin/process/event_log.h"
#include "tests/testing/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

enum class Gdf { kPrimary, kNoPrimary, kNoPlay, kNoGameTasks };
enum class Sequence { kInstall, kInstallTwice, kInstallThenRemove, kRemoveOnly };

struct Outcome {
  int lastExitStatus;
  std::size_t registrations;
  std::size_t upgradeEntries;
  std::size_t shortcuts;
  std::size_t missingTaskBoxes;
};

struct Case {
  standin::Edition edition;
  Gdf gdf;
  Sequence sequence;
  Outcome expected;
};

std::string SampleWith(Gdf gdf) {
  std::ifstream file(QUORVANE_SOURCE_DIR "/samples/demo_game.xml");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto cut = [&](const std::string& from, const std::string& to) {
    std::size_t begin = text.find(from);
    std::size_t end = text.find(to, begin);
    text.erase(begin, end + to.size() - begin);
  };
  if (gdf == Gdf::kNoPrimary) cut("<Primary>", "</Primary>");
  if (gdf == Gdf::kNoPlay) cut("<Play>", "</Play>");
  if (gdf == Gdf::kNoGameTasks) cut("<GameTasks>", "</GameTasks>");
  return text;
}

// What a sequence leaves, by the mechanism that takes the GDF on that edition.
Outcome Expect(standin::Edition edition, Gdf gdf, Sequence sequence) {
  bool explorer2 = edition == standin::Edition::kWin7 && gdf == Gdf::kPrimary;
  bool upgrade = edition == standin::Edition::kXp;
  std::size_t shortcuts = explorer2 ? 0 : gdf == Gdf::kPrimary ? 6 : gdf == Gdf::kNoPrimary ? 3 : 0;
  std::size_t installs = sequence == Sequence::kInstallTwice ? 2
                         : sequence == Sequence::kRemoveOnly ? 0
                                                             : 1;
  // Only a GameTasks without Play is missing its tasks; a GDF without
  // GameTasks (it is optional) registers quietly.
  std::size_t boxes = gdf == Gdf::kNoPlay && !explorer2 ? installs : 0;
  switch (sequence) {
    case Sequence::kInstall:
    case Sequence::kInstallTwice:
      return {0, upgrade ? 0u : 1u, upgrade ? 1u : 0u, shortcuts, boxes};
    case Sequence::kInstallThenRemove:
      return {0, 0, 0, 0, boxes};
    case Sequence::kRemoveOnly:
      // Uninstalling what is not there is no failure for IGameExplorer2; the
      // other routes find no registration.
      return {explorer2 ? 0 : 1, 0, 0, 0, 0};
  }
  return {};
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (auto edition : {standin::Edition::kXp, standin::Edition::kVista, standin::Edition::kWin7}) {
    for (auto gdf : {Gdf::kPrimary, Gdf::kNoPrimary, Gdf::kNoPlay, Gdf::kNoGameTasks}) {
      for (auto sequence : {Sequence::kInstall, Sequence::kInstallTwice,
                            Sequence::kInstallThenRemove, Sequence::kRemoveOnly}) {
        cases.push_back({edition, gdf, sequence, Expect(edition, gdf, sequence)});
      }
    }
  }
  return cases;
}

std::string Name(const testing::TestParamInfo<Case>& info) {
  const char* gdfs[] = {"Primary", "NoPrimary", "NoPlay", "NoGameTasks"};
  const char* sequences[] = {"Install", "InstallTwice", "InstallThenRemove", "RemoveOnly"};
  return std::string(standin::EditionName(info.param.edition)) + "_" +
         gdfs[static_cast<int>(info.param.gdf)] + "_" +
         sequences[static_cast<int>(info.param.sequence)];
}

class Routes : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvane-routes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    machine_ = root_ + "/machine";
    auto result = RunProgram({QUORVANE_MACHINE_TOOL, "init", "--skip-pause", "--edition",
                              standin::EditionName(GetParam().edition), machine_},
                             "", {});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    game_ = machine_ + "/drive_c/Games/Ostry";
    fs::create_directories(game_);
    std::ofstream(root_ + "/gdf.xml") << SampleWith(GetParam().gdf);
    ASSERT_EQ(
        RunProgram({GDFPACK, root_ + "/gdf.xml", "-o", game_ + "/game_gdf.dll"}, "", {}).exitStatus,
        0);
  }
  void TearDown() override {
    standin::UseMachineFolder("");
    fs::remove_all(root_);
  }
  int Quorvane(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {QUORVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = RunProgram(argv, game_, {{"QUORVANE_MACHINE", machine_}});
    EXPECT_EQ(result.output, "");
    return result.exitStatus;
  }
  Outcome Observe(int lastExitStatus) {
    standin::UseMachineFolder(machine_);
    Outcome outcome{lastExitStatus, standin::ListGameRegistrations().size(), 0, 0, 0};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
      WCHAR name[256];
      while (RegEnumKeyW(key, static_cast<DWORD>(outcome.upgradeEntries), name, 256) ==
             ERROR_SUCCESS) {
        ++outcome.upgradeEntries;
      }
      RegCloseKey(key);
    }
    fs::path tasks = machine_ + "/drive_c/ProgramData/Microsoft/Windows/GameExplorer";
    if (fs::exists(tasks)) {
      for (const auto& entry : fs::recursive_directory_iterator(tasks)) {
        if (entry.path().extension() == ".lnk") ++outcome.shortcuts;
      }
    }
    for (const auto& event : standin::ReadEvents()) {
      if (event.kind == "MessageBox" && event.caption == "Quorvane" &&
          event.text.starts_with("The game task information is missing!")) {
        ++outcome.missingTaskBoxes;
      }
    }
    return outcome;
  }

  std::string root_, machine_, game_;
};

TEST_P(Routes, LeaveWhatTheirMechanismMakes) {
  const Case& c = GetParam();
  int status = 0;
  switch (c.sequence) {
    case Sequence::kInstall:
      status = Quorvane({});
      break;
    case Sequence::kInstallTwice:
      EXPECT_EQ(Quorvane({}), c.expected.lastExitStatus);
      status = Quorvane({});
      break;
    case Sequence::kInstallThenRemove:
      EXPECT_EQ(Quorvane({}), 0);
      status = Quorvane({"-remove"});
      break;
    case Sequence::kRemoveOnly:
      status = Quorvane({"-remove"});
      break;
  }
  Outcome got = Observe(status);
  EXPECT_EQ(got.lastExitStatus, c.expected.lastExitStatus);
  EXPECT_EQ(got.registrations, c.expected.registrations);
  EXPECT_EQ(got.upgradeEntries, c.expected.upgradeEntries);
  EXPECT_EQ(got.shortcuts, c.expected.shortcuts);
  EXPECT_EQ(got.missingTaskBoxes, c.expected.missingTaskBoxes);
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, Routes, testing::ValuesIn(Cases()), Name);

TEST(RoutesAsStandardUser, UpgradeRouteIsDenied) {
  char pattern[] = "/tmp/quorvane-routes-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern, machine = root + "/machine", game = machine + "/drive_c/Games/Ostry";
  ASSERT_EQ(RunProgram({QUORVANE_MACHINE_TOOL, "init", "--skip-pause", "--edition", "xp",
                        "--standard-user", machine},
                       "", {})
                .exitStatus,
            0);
  fs::create_directories(game);
  ASSERT_EQ(RunProgram({GDFPACK, QUORVANE_SOURCE_DIR "/samples/demo_game.xml", "-o",
                        game + "/game_gdf.dll"},
                       "", {})
                .exitStatus,
            0);
  EXPECT_EQ(RunProgram({QUORVANE_BINARY}, game, {{"QUORVANE_MACHINE", machine}}).exitStatus, 1);
  EXPECT_FALSE(fs::exists(machine + "/drive_c/ProgramData/Microsoft/Windows/GameExplorer"));
  fs::remove_all(root);
}

}  // namespace
