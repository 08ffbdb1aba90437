// Every edition (Windows 7 and Vista also with their Games Explorer
// unregistered), GDF kind and run sequence end to end: the built quorvane on
// a fresh machine (pauses skipped), then what the machine holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "identity/upgrade_keys.h"
#include "standin/files/paths.h"
#include "standin/gameux/explorer_tasks.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"
#include "standin/process/event_log.h"
#include "tests/e2e/machine_state.h"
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
  // Tasks the Games Explorer itself shows, from the GDF (Windows 7).
  std::size_t explorerTasks = 0;
  // Game task folders ({ID}) left in the common and the user's folders.
  std::size_t taskFolders = 0;
};

struct Case {
  standin::Edition edition;
  bool unregistered;  // the Games Explorer unregistered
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
Outcome Expect(standin::Edition edition, bool unregistered, Gdf gdf, Sequence sequence) {
  const bool explorer =
      !unregistered && (edition == standin::Edition::kVista || edition == standin::Edition::kWin7);
  bool explorer2 = explorer && edition == standin::Edition::kWin7 && gdf == Gdf::kPrimary;
  bool upgrade = !explorer;
  std::size_t shortcuts = explorer2 ? 0 : gdf == Gdf::kPrimary ? 6 : gdf == Gdf::kNoPrimary ? 3 : 0;
  // Windows 7 shows the GDF's play tasks and its support tasks that are web
  // links: the sample's support tasks include one.
  const std::size_t playTasks = gdf == Gdf::kPrimary ? 3 : gdf == Gdf::kNoPrimary ? 2 : 0;
  const std::size_t explorerTasks =
      explorer && edition == standin::Edition::kWin7 && gdf != Gdf::kNoGameTasks ? playTasks + 1
                                                                                 : 0;
  std::size_t installs = sequence == Sequence::kInstallTwice ? 2
                         : sequence == Sequence::kRemoveOnly ? 0
                                                             : 1;
  // Only a GameTasks without Play is missing its tasks; a GDF without
  // GameTasks (it is optional) registers quietly.
  std::size_t boxes = gdf == Gdf::kNoPlay && !explorer2 ? installs : 0;
  switch (sequence) {
    case Sequence::kInstall:
    case Sequence::kInstallTwice:
      return {0,     upgrade ? 0u : 1u, upgrade ? 1u : 0u,  shortcuts,
              boxes, explorerTasks,     shortcuts ? 1u : 0u};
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
  const struct {
    standin::Edition edition;
    bool unregistered;
  } machines[] = {{standin::Edition::kXp, false},   {standin::Edition::kVista, false},
                  {standin::Edition::kWin7, false}, {standin::Edition::kWin10, false},
                  {standin::Edition::kVista, true}, {standin::Edition::kWin7, true}};
  for (const auto& machine : machines) {
    for (auto gdf : {Gdf::kPrimary, Gdf::kNoPrimary, Gdf::kNoPlay, Gdf::kNoGameTasks}) {
      for (auto sequence : {Sequence::kInstall, Sequence::kInstallTwice,
                            Sequence::kInstallThenRemove, Sequence::kRemoveOnly}) {
        cases.push_back({machine.edition, machine.unregistered, gdf, sequence,
                         Expect(machine.edition, machine.unregistered, gdf, sequence)});
      }
    }
  }
  return cases;
}

std::string Name(const testing::TestParamInfo<Case>& info) {
  const char* gdfs[] = {"Primary", "NoPrimary", "NoPlay", "NoGameTasks"};
  const char* sequences[] = {"Install", "InstallTwice", "InstallThenRemove", "RemoveOnly"};
  return std::string(standin::EditionName(info.param.edition)) +
         (info.param.unregistered ? "_unregistered_" : "_") +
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
    std::vector<std::string> init = {QUORVANE_MACHINE_TOOL,
                                     "init",
                                     "--skip-pause",
                                     "--edition",
                                     standin::EditionName(GetParam().edition),
                                     machine_};
    if (GetParam().unregistered) init.push_back("--no-games-explorer");
    auto result = RunProgram(init, "", {});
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
    outcome.upgradeEntries = e2e::UpgradeEntryCount();
    for (const std::string& tasks : e2e::TaskRoots()) {
      if (!fs::exists(tasks)) continue;
      for (const auto& entry : fs::directory_iterator(tasks)) {
        if (entry.is_directory()) ++outcome.taskFolders;
      }
      for (const auto& entry : fs::recursive_directory_iterator(tasks)) {
        if (entry.path().extension() == ".lnk") ++outcome.shortcuts;
      }
    }
    if (standin::ExplorerShowsGdfTasks()) {
      for (const standin::GameRegistration& game : standin::ListGameRegistrations()) {
        std::vector<standin::ExplorerTask> tasks;
        EXPECT_EQ(standin::ReadExplorerTasks(game, &tasks), S_OK);
        for (const standin::ExplorerTask& task : tasks) {
          if (!task.hidden) ++outcome.explorerTasks;
        }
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
  EXPECT_EQ(got.explorerTasks, c.expected.explorerTasks);
  EXPECT_EQ(got.taskFolders, c.expected.taskFolders);
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, Routes, testing::ValuesIn(Cases()), Name);

// gdfpack's arguments for the sample game's GDF alone, and for its whole
// binary as its installers ship it (QUORVANE_SAMPLE_GDF: the GDF and box art
// neutral and in German, the icon).
const std::vector<std::string> kSampleGdf = {QUORVANE_SOURCE_DIR "/samples/demo_game.xml"};
const std::vector<std::string> kSampleBinary = {
    QUORVANE_SOURCE_DIR "/samples/demo_game.xml",
    "de-DE=" QUORVANE_SOURCE_DIR "/samples/demo_game_de.xml",
    "--thumbnail",
    QUORVANE_SOURCE_DIR "/samples/box_art.png",
    "--thumbnail",
    "de-DE=" QUORVANE_SOURCE_DIR "/samples/box_art_de.png",
    "--icon",
    QUORVANE_SOURCE_DIR "/samples/ostry.ico"};

// A fresh machine made with the `init` options given, the sample game packed
// in C:\Games\Ostry (from gdfpack's arguments `pack`); removed with the object.
struct SampleMachine {
  explicit SampleMachine(const std::vector<std::string>& options,
                         const std::vector<std::string>& pack = kSampleGdf) {
    char pattern[] = "/tmp/quorvane-routes-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    machine = root + "/machine";
    game = machine + "/drive_c/Games/Ostry";
    std::vector<std::string> init = {QUORVANE_MACHINE_TOOL, "init", "--skip-pause", machine};
    init.insert(init.end(), options.begin(), options.end());
    EXPECT_EQ(RunProgram(init, "", {}).exitStatus, 0);
    fs::create_directories(game);
    std::vector<std::string> packing = {GDFPACK};
    packing.insert(packing.end(), pack.begin(), pack.end());
    packing.insert(packing.end(), {"-o", game + "/game_gdf.dll"});
    EXPECT_EQ(RunProgram(packing, "", {}).exitStatus, 0);
  }
  ~SampleMachine() { fs::remove_all(root); }
  std::string root, machine, game;
};

TEST(RoutesAsStandardUser, UpgradeRouteIsDenied) {
  const SampleMachine sample({"--edition", "xp", "--standard-user"});
  EXPECT_EQ(
      RunProgram({QUORVANE_BINARY}, sample.game, {{"QUORVANE_MACHINE", sample.machine}}).exitStatus,
      1);
  EXPECT_FALSE(fs::exists(sample.machine +
                          "/drive_c/Documents and Settings/All Users/Application Data/Microsoft"));
}

// A game installed on Windows 7, whose Games Explorer is then unregistered,
// and removed: the upgrade route finds nothing of its own (exit status 1) and
// only the Games Explorer could remove its registration, which stays, unseen.
// Registered again, the Games Explorer lets the removal succeed.
TEST(RoutesAcrossAnUnregistering, OnlyTheGamesExplorerRemovesItsRegistration) {
  const SampleMachine sample({});
  const std::string& machine = sample.machine;
  const std::string& game = sample.game;
  auto quorvane = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUORVANE_BINARY);
    return RunProgram(arguments, game, {{"QUORVANE_MACHINE", machine}}).exitStatus;
  };
  auto show = [&] { return RunProgram({QUORVANE_MACHINE_TOOL, "show", machine}, "", {}).output; };
  auto setRegistered = [&](bool registered) {
    standin::UseMachineFolder(machine);
    standin::MachineSettings settings = standin::ReadSettings();
    settings.gamesExplorerRegistered = registered;
    standin::WriteSettings(settings);
    standin::UseMachineFolder("");
  };

  ASSERT_EQ(quorvane({}), 0);
  std::string shown = show();
  // What Windows 7's Games Explorer shows of the sample's tasks.
  for (const char* line : {
           "    tasks the Games Explorer shows, read from the GDF:\n"
           "      play, primary (a double-click on the game runs it)  Play\n"
           "        target     C:\\Games\\Ostry\\Bin\\ostry.exe\n"
           "        arguments  -fullscreen\n",
           "      support 0  Read me\n"
           "        not shown: Windows 7 shows only support tasks that are web links\n",
           "      support 1  Lantern Works on the web\n"
           "        link       https://www.example.com/lantern-works/ostry\n",
       }) {
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  }

  setRegistered(false);
  EXPECT_EQ(quorvane({"-remove"}), 1);
  shown = show();
  EXPECT_NE(shown.find("GDFBinaryPath    C:\\Games\\Ostry\\game_gdf.dll"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("(none of them shown to the player: the Games Explorer is unregistered)"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("GameExplorer\\{"), std::string::npos) << shown;

  setRegistered(true);
  EXPECT_EQ(quorvane({"-remove"}), 0);
  shown = show();
  EXPECT_EQ(shown.find("game_gdf.dll"), std::string::npos) << shown;
}

// The sample's whole binary on machines of another language: the Games
// Explorer registers the game from the GDF and the box art of the machine's
// language (its name, and on Windows 7 the tasks it shows, from that GDF),
// while the tool, reading the GDF as Windows' loader does, takes the neutral
// one for its own shortcuts (Vista).  The GDF alone: neutral, no box art.
TEST(RoutesInTheMachinesLanguage, TheGamesExplorerTakesTheGdfAndBoxArtOfTheLanguage) {
  const struct {
    const char* language;
    const char* edition;
    const std::vector<std::string>& pack;
    std::vector<std::string> shown;
  } cases[] = {
      {"de-DE",
       "win7",
       kSampleBinary,
       {"}  Die Laternen von Ostr\u00FD\n", "    GDF language     de-DE\n",
        "    thumbnail        PNG 256 \u00D7 256 (de-DE)\n", "      play 2  Level-Editor\n"}},
      {"en-US",
       "win7",
       kSampleBinary,
       {"}  Lanterns of Ostr\u00FD\n", "    GDF language     neutral\n",
        "    thumbnail        PNG 256 \u00D7 256 (neutral)\n", "      play 2  Level editor\n"}},
      {"de-DE",
       "vista",
       kSampleBinary,
       {"}  Die Laternen von Ostr\u00FD\n", "    GDF language     de-DE\n",
        "    thumbnail        PNG 256 \u00D7 256 (de-DE)\n", "\\PlayTasks\\2\\Level editor.lnk\n"}},
      {"de-DE",
       "win7",
       kSampleGdf,
       {"}  Lanterns of Ostr\u00FD\n", "    GDF language     neutral\n",
        "    thumbnail        none\n", "      play 2  Level editor\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.edition);
    const SampleMachine sample({"--language", c.language, "--edition", c.edition}, c.pack);
    ASSERT_EQ(RunProgram({QUORVANE_BINARY}, sample.game, {{"QUORVANE_MACHINE", sample.machine}})
                  .exitStatus,
              0);
    const std::string shown =
        RunProgram({QUORVANE_MACHINE_TOOL, "show", sample.machine}, "", {}).output;
    for (const std::string& line : c.shown) {
      EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    }
  }
}

}  // namespace
