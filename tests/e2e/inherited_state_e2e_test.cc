// End to end: what a machine or a GDF may bring along that the tool did not
// make itself.  Upgrade entries left by another tool or a hand edit, a
// module path written in other letter case, a task name holding a path
// separator, a known folder written in upper case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "identity/upgrade_keys.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "tests/testing/run_program.h"
#include "tests/testing/task_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

const char kZeroId[] = "{00000000-0000-0000-0000-000000000000}";

std::string Gdf(const std::string& play, const std::string& support) {
  return "<GameDefinitionFile><GameDefinition gameID=\"{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}\">"
         "<Name>Case</Name><ExtendedProperties><GameTasks><Play><Primary>"
         "<FileTask path=\"Bin\\game.exe\"/></Primary>" +
         play + "</Play><Support>" + support +
         "</Support></GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";
}

const std::string kSupport =
    "<Task index=\"0\" name=\"Website\"><URLTask Link=\"https://example.com/\"/></Task>";

class InheritedState : public testing::Test {
 protected:
  void Create(const char* edition) {
    char pattern[] = "/tmp/quorvane-inherited-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    machine_ = root_ + "/machine";
    auto result = RunProgram(
        {QUORVANE_MACHINE_TOOL, "init", "--skip-pause", "--edition", edition, machine_}, "", {});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
  }
  void TearDown() override {
    standin::UseMachineFolder("");
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Packs `gdf` as game_gdf.dll in C:\Games\<name>; gives the host folder.
  std::string Game(const std::string& name, const std::string& gdf) {
    std::string folder = machine_ + "/drive_c/Games/" + name;
    fs::create_directories(folder);
    std::ofstream(root_ + "/" + name + ".xml") << gdf;
    EXPECT_EQ(
        RunProgram({GDFPACK, root_ + "/" + name + ".xml", "-o", folder + "/game_gdf.dll"}, "", {})
            .exitStatus,
        0);
    return folder;
  }

  int Quorvane(const std::string& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {QUORVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = RunProgram(argv, folder, {{"QUORVANE_MACHINE", machine_}});
    standin::UseMachineFolder("");  // the run changed the machine: read it afresh
    return result.exitStatus;
  }

  // Upgrade entries under the machine key: name to "GDFBinaryPath".
  std::map<std::string, std::string> UpgradeEntries() {
    standin::UseMachineFolder(machine_);
    std::map<std::string, std::string> entries;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return entries;
    }
    WCHAR name[256];
    for (DWORD index = 0; RegEnumKeyW(key, index, name, 256) == ERROR_SUCCESS; ++index) {
      WCHAR value[300] = {};
      DWORD size = sizeof value;
      HKEY entry = nullptr;
      if (RegOpenKeyExW(key, name, 0, KEY_READ, &entry) == ERROR_SUCCESS) {
        RegQueryValueExW(entry, UPGRADE_VALUE_MODULE_PATH, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(entry);
      }
      entries[standin::Utf16ToUtf8(name)] = standin::Utf16ToUtf8(value);
    }
    RegCloseKey(key);
    return entries;
  }

  // An entry as another tool might leave it: any name, the module path.
  void WriteEntry(const std::u16string& name, const std::u16string& modulePath) {
    standin::UseMachineFolder(machine_);
    testing_support::WriteUpgradeEntryFor(name, modulePath);
    standin::UseMachineFolder("");
  }

  // Every shortcut below the common task folders, as "{ID}/PlayTasks/0/Play.lnk".
  std::set<std::string> Shortcuts() {
    std::set<std::string> found;
    fs::path tasks = machine_ + "/drive_c/ProgramData/Microsoft/Windows/GameExplorer";
    if (!fs::exists(tasks)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(tasks)) {
      if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), tasks).string());
    }
    return found;
  }
  std::set<std::string> TaskFolders() {
    std::set<std::string> found;
    fs::path tasks = machine_ + "/drive_c/ProgramData/Microsoft/Windows/GameExplorer";
    if (!fs::exists(tasks)) return found;
    for (const auto& entry : fs::directory_iterator(tasks)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  std::string root_, machine_;
};

// Two games, each with an entry of another tool's naming that holds its
// module path: install and remove them in turn, several rounds.
TEST_F(InheritedState, EntriesNamedOtherwiseArePassedOverAndKept) {
  Create("win10");
  std::string lanterns = Game("Lanterns", Gdf("", kSupport));
  std::string harbour = Game("Harbour", Gdf("", kSupport));
  WriteEntry(u"Lanterns of Ostry", u"C:\\Games\\Lanterns\\game_gdf.dll");
  WriteEntry(u"harbour-old", u"C:\\Games\\Harbour\\game_gdf.dll");
  const std::map<std::string, std::string> before = UpgradeEntries();
  ASSERT_EQ(before.size(), 2u);

  auto idOf = [&](const std::string& module) {
    std::string id;
    for (const auto& [name, path] : UpgradeEntries()) {
      if (path == module && name[0] == '{') {
        EXPECT_TRUE(id.empty()) << "two entries of our own for " << module;
        id = name;
      }
    }
    return id;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(Quorvane(lanterns, {}), 0);
    ASSERT_EQ(Quorvane(harbour, {}), 0);
    std::string lanternsId = idOf("C:\\Games\\Lanterns\\game_gdf.dll");
    std::string harbourId = idOf("C:\\Games\\Harbour\\game_gdf.dll");
    ASSERT_FALSE(lanternsId.empty());
    ASSERT_FALSE(harbourId.empty());
    EXPECT_NE(lanternsId, kZeroId);
    EXPECT_EQ(UpgradeEntries().size(), 4u);
    EXPECT_EQ(TaskFolders(), (std::set<std::string>{lanternsId, harbourId}));
    EXPECT_EQ(Shortcuts().size(), 4u);

    // Removing one game leaves the other's shortcuts whole.
    ASSERT_EQ(Quorvane(lanterns, {"-remove"}), 0);
    EXPECT_EQ(TaskFolders(), (std::set<std::string>{harbourId}));
    EXPECT_EQ(Shortcuts(), (std::set<std::string>{harbourId + "/PlayTasks/0/Play.lnk",
                                                  harbourId + "/SupportTasks/0/Website.lnk"}));
    ASSERT_EQ(Quorvane(harbour, {"-remove"}), 0);
    EXPECT_TRUE(TaskFolders().empty());
    // Exactly the entries that were there before, untouched.
    EXPECT_EQ(UpgradeEntries(), before);
  }
}

// The module path as the installer happens to write it: Windows paths
// ignore letter case, and so does finding the game's entry.
TEST_F(InheritedState, ModulePathInOtherLetterCaseFindsTheSameGame) {
  Create("win10");
  std::string game = Game("Case", Gdf("", kSupport));
  ASSERT_EQ(Quorvane(game, {}), 0);
  ASSERT_EQ(UpgradeEntries().size(), 1u);

  // Reinstalled with the path in capitals: the earlier entry is removed
  // first, so there is still one entry, and one task folder.
  ASSERT_EQ(Quorvane(game, {"C:\\GAMES\\CASE\\GAME_GDF.DLL"}), 0);
  ASSERT_EQ(UpgradeEntries().size(), 1u);
  EXPECT_EQ(UpgradeEntries().begin()->second, "C:\\GAMES\\CASE\\GAME_GDF.DLL");
  EXPECT_EQ(TaskFolders().size(), 1u);

  // Removed in lower case from anywhere: entry and shortcuts go.
  EXPECT_EQ(Quorvane(root_, {"-remove", "c:\\games\\case\\game_gdf.dll"}), 0);
  EXPECT_TRUE(UpgradeEntries().empty());
  EXPECT_TRUE(Shortcuts().empty());
}

// A task whose name holds a separator gets no shortcut; the run goes on as
// after any other shortcut that cannot be saved.
TEST_F(InheritedState, TaskNameWithASeparatorIsSkippedAndTheRunSucceeds) {
  for (const char* edition : {"win10", "vista"}) {
    SCOPED_TRACE(edition);
    Create(edition);
    std::string game =
        Game("Readme",
             Gdf("<Task index=\"1\" name=\"Readme / Manual\"><FileTask path=\"r.txt\"/></Task>",
                 kSupport));
    EXPECT_EQ(Quorvane(game, {}), 0);
    std::set<std::string> shortcuts = Shortcuts();
    ASSERT_EQ(shortcuts.size(), 2u);
    std::string id = shortcuts.begin()->substr(0, 38);
    EXPECT_EQ(shortcuts, (std::set<std::string>{id + "/PlayTasks/0/Play.lnk",
                                                id + "/SupportTasks/0/Website.lnk"}));
    for (const auto& entry : fs::recursive_directory_iterator(machine_ + "/drive_c")) {
      std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find("Manual"), std::string::npos) << entry.path();
      EXPECT_EQ(name.find("Readme "), std::string::npos) << entry.path();
    }
    EXPECT_EQ(Quorvane(game, {"-remove"}), 0);
    EXPECT_TRUE(Shortcuts().empty());
    TearDown();
  }
}

// The Program Files folder written with upper-case digits, as GUIDs often
// are, keeps its task.
TEST_F(InheritedState, UpperCaseKnownFolderKeepsItsTask) {
  for (const char* edition : {"win10", "vista"}) {
    SCOPED_TRACE(edition);
    Create(edition);
    std::string game =
        Game("Editor",
             Gdf("<Task index=\"2\" name=\"Level editor\"><FileTask path=\"Ostry\\editor.exe\" "
                 "baseKnownFolderID=\"{905E63B6-C1BF-494E-B29C-65B732D3D21A}\"/></Task>",
                 kSupport));
    EXPECT_EQ(Quorvane(game, {}), 0);
    auto show = RunProgram({QUORVANE_MACHINE_TOOL, "show", machine_}, "", {});
    EXPECT_EQ(show.exitStatus, 0) << show.errors;
    EXPECT_NE(show.output.find("C:\\Program Files\\Ostry\\editor.exe"), std::string::npos)
        << show.output;
    bool editor = false;
    for (const std::string& shortcut : Shortcuts()) {
      if (shortcut.size() > 38 && shortcut.substr(38) == "/PlayTasks/2/Level editor.lnk") {
        editor = true;
      }
    }
    EXPECT_TRUE(editor);
    TearDown();
  }
}

}  // namespace
