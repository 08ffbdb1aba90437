// The player's language end to end: the sample game's whole GDF binary (US English and German,
// each with its box art) installed and removed by the built quorvane on every edition, on
// machines in US English, in German, and in French, a language the module lacks.  Both readers
// must take the German GDF for the German player and the US English one for the others: the
// tool names its shortcuts from the GDF Windows' resource loader takes, the Games Explorer
// shows the name, box art and (Windows 7) tasks of the GDF it takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/gameux/explorer_tasks.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/machine.h"
#include "tests/e2e/machine_state.h"
#include "tests/testing/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

struct Case {
  standin::Edition edition;
  const char* language;
  bool german;  // what both readers take: the German GDF, else the US English one
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (standin::Edition edition : standin::kEditions) {
    cases.push_back({edition, "en-US", false});
    cases.push_back({edition, "de-DE", true});
    cases.push_back({edition, "fr-FR", false});
  }
  return cases;
}

std::string Name(const testing::TestParamInfo<Case>& info) {
  std::string language = info.param.language;
  language.erase(language.find('-'), 1);
  return std::string(standin::EditionName(info.param.edition)) + "_" + language;
}

// The sample's module as its installers ship it (cmake/quorvane_installer.cmake).
std::vector<std::string> PackSample(const std::string& module) {
  const std::string samples = QUORVANE_SOURCE_DIR "/samples/";
  return {GDFPACK,
          "en-US=" + samples + "demo_game.xml",
          "de-DE=" + samples + "demo_game_de.xml",
          "--thumbnail",
          "en-US=" + samples + "box_art.png",
          "--thumbnail",
          "de-DE=" + samples + "box_art_de.png",
          "--icon",
          samples + "ostry.ico",
          "-o",
          module};
}

// The shortcut files below the machine's game task folders, as paths below them.
std::set<std::string> Shortcuts() {
  std::set<std::string> files;
  for (const std::string& tasks : e2e::TaskRoots()) {
    if (!fs::exists(tasks)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(tasks)) {
      if (entry.is_regular_file()) {
        // Past the {instance ID} folder: PlayTasks/1/Play windowed.lnk
        const std::string relative = fs::relative(entry.path(), tasks).string();
        files.insert(relative.substr(relative.find('/') + 1));
      }
    }
  }
  return files;
}

class PlayerLanguage : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvane-language-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    machine_ = root_ + "/machine";
    const auto init = RunProgram(
        {QUORVANE_MACHINE_TOOL, "init", "--skip-pause", "--edition",
         standin::EditionName(GetParam().edition), "--language", GetParam().language, machine_},
        "", {});
    ASSERT_EQ(init.exitStatus, 0) << init.errors;
    game_ = machine_ + "/drive_c/Games/Ostry";
    fs::create_directories(game_);
    const auto pack = RunProgram(PackSample(game_ + "/game_gdf.dll"), "", {});
    ASSERT_EQ(pack.exitStatus, 0) << pack.errors;
  }
  void TearDown() override {
    standin::UseMachineFolder("");
    fs::remove_all(root_);
  }
  int Quorvane(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {QUORVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, game_, {{"QUORVANE_MACHINE", machine_}}).exitStatus;
  }

  std::string root_, machine_, game_;
};

TEST_P(PlayerLanguage, BothReadersTakeTheSameGdfAndRemovalIsClean) {
  const Case& c = GetParam();
  const bool explorer =
      c.edition == standin::Edition::kVista || c.edition == standin::Edition::kWin7;
  const bool toolShortcuts = c.edition != standin::Edition::kWin7;
  const std::string title = c.german ? "Die Laternen von Ostrý" : "Lanterns of Ostrý";
  const std::string windowed = c.german ? "Im Fenster spielen" : "Play windowed";

  ASSERT_EQ(Quorvane({}), 0);
  standin::UseMachineFolder(machine_);
  const std::set<std::string> shortcuts = Shortcuts();
  if (toolShortcuts) {
    EXPECT_EQ(shortcuts.size(), 6u);
    EXPECT_EQ(shortcuts.count("PlayTasks/1/" + windowed + ".lnk"), 1u);
  } else {
    EXPECT_TRUE(shortcuts.empty());
  }
  EXPECT_EQ(e2e::UpgradeEntryCount(), explorer ? 0u : 1u);

  const std::vector<standin::GameRegistration> games = standin::ListGameRegistrations();
  ASSERT_EQ(games.size(), explorer ? 1u : 0u);
  if (explorer) {
    EXPECT_EQ(standin::Utf16ToUtf8(games[0].name), title);
  }
  if (c.edition == standin::Edition::kWin7) {
    // Windows 7's Games Explorer shows the tasks of the GDF it took.
    std::vector<standin::ExplorerTask> tasks;
    ASSERT_EQ(standin::ReadExplorerTasks(games[0], &tasks), S_OK);
    std::set<std::string> names;
    for (const standin::ExplorerTask& task : tasks) names.insert(standin::Utf16ToUtf8(task.name));
    EXPECT_EQ(names.count(windowed), 1u);
  }
  standin::UseMachineFolder("");

  ASSERT_EQ(Quorvane({"-remove"}), 0);
  standin::UseMachineFolder(machine_);
  EXPECT_TRUE(Shortcuts().empty());
  EXPECT_EQ(e2e::UpgradeEntryCount(), 0u);
  EXPECT_TRUE(standin::ListGameRegistrations().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryEditionAndLanguage, PlayerLanguage, testing::ValuesIn(Cases()), Name);

}  // namespace
