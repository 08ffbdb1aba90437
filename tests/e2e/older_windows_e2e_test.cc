// The built tool on the Windows it must also serve: XP, which has no Games
// Explorer and refuses Vista's load flags, and 64-bit Windows running the
// tool as a 32-bit process (WOW64), where the (x86) folders and the 32-bit
// registry view are the ones it sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

const char kUpgradeKey[] =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
    "GamesToFindOnWindowsUpgrade\n";
const char kUpgradeKey32[] =
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
    "GamesToFindOnWindowsUpgrade\n";

class OlderWindows : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvane-older-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    machine_ = root_ + "/machine";
    game_ = machine_ + "/drive_c/Games/Ostry";
  }
  void TearDown() override { fs::remove_all(root_); }

  void Init(std::vector<std::string> options) {
    options.insert(options.begin(), {QUORVANE_MACHINE_TOOL, "init", "--skip-pause"});
    options.push_back(machine_);
    auto result = RunProgram(options, "", {});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    fs::create_directories(game_);
  }
  // Packs `gdf` (the sample game when empty) for `machine` ("x64", "x86").
  void Pack(const std::string& gdf, const std::string& machine) {
    std::string source = QUORVANE_SOURCE_DIR "/samples/demo_game.xml";
    if (!gdf.empty()) {
      source = root_ + "/gdf.xml";
      std::ofstream(source) << gdf;
    }
    ASSERT_EQ(
        RunProgram({GDFPACK, source, "-o", game_ + "/game_gdf.dll", "--machine", machine}, "", {})
            .exitStatus,
        0);
  }
  int Quorvane(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUORVANE_BINARY);
    auto result = RunProgram(
        arguments, game_, {{"QUORVANE_MACHINE", machine_}, {"QUORVANE_TRACE", root_ + "/trace"}});
    EXPECT_EQ(result.output, "");
    return result.exitStatus;
  }
  std::string Show() {
    return RunProgram({QUORVANE_MACHINE_TOOL, "show", machine_}, "", {}).output;
  }
  // The entries `show` lists below the upgrade key `heading`, up to the next
  // key or the next blank line.
  std::string Section(const std::string& shown, const std::string& heading) {
    const std::size_t begin = shown.find(heading);
    if (begin == std::string::npos) return "(no " + heading + ")";
    const std::size_t next = shown.find("\n  HKEY_", begin);
    const std::size_t end = std::min(next, shown.find("\n\n", begin));
    return shown.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }
  std::string Trace() {
    std::ifstream in(root_ + "/trace");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string root_, machine_, game_;
};

// On XP the sample game takes the upgrade route, for 32- and 64-bit modules
// alike, with the module loaded in the one way XP accepts; removal undoes it.
TEST_F(OlderWindows, XpRegistersTheSampleGameThroughTheUpgradeRoute) {
  for (const char* machine : {"x86", "x64"}) {
    SCOPED_TRACE(machine);
    Init({"--edition", "xp"});
    Pack("", machine);
    EXPECT_EQ(Quorvane({}), 0);
    std::string shown = Show();
    const std::string entries = Section(shown, kUpgradeKey);
    EXPECT_NE(entries.find("GDFBinaryPath    C:\\Games\\Ostry\\game_gdf.dll"), std::string::npos)
        << shown;
    EXPECT_NE(entries.find("GameInstallPath  C:\\Games\\Ostry"), std::string::npos) << shown;
    EXPECT_NE(shown.find("target             C:\\Games\\Ostry\\Bin\\ostry.exe\n"),
              std::string::npos)
        << shown;
    // Every load of the module asks for a data file and nothing more.
    std::istringstream trace(Trace());
    int loads = 0;
    for (std::string line; std::getline(trace, line);) {
      if (line.find(" LoadLibraryExW(") == std::string::npos) continue;
      ++loads;
      EXPECT_NE(line.find("game_gdf.dll\", NULL, 0x2) = "), std::string::npos) << line;
    }
    EXPECT_GT(loads, 0);

    EXPECT_EQ(Quorvane({"-remove"}), 0);
    shown = Show();
    EXPECT_EQ(shown.find("game_gdf.dll"), std::string::npos) << shown;
    fs::remove_all(root_ + "/trace");
  }
}

// A sample game with a task in each folder the known-folder IDs name that
// WOW64 changes: Program Files, Common Files and System.
std::string GdfWithFolderTasks() {
  std::ifstream file(QUORVANE_SOURCE_DIR "/samples/demo_game.xml");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string tasks =
      "<Task index=\"3\" name=\"Shared tool\"><FileTask path=\"Lantern Works\\tool.exe\" "
      "baseKnownFolderID=\"{905e63b6-c1bf-494e-b29c-65b732d3d21a}\"/></Task>"
      "<Task index=\"4\" name=\"Notes\"><FileTask path=\"notepad.exe\" "
      "baseKnownFolderID=\"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\"/></Task>";
  text.insert(text.find("</Support>"), tasks);
  return text;
}

// The targets and registry keys a 32-bit tool makes on 64-bit Windows (XP x64
// Edition), next to a 64-bit tool's on the same machine.
TEST_F(OlderWindows, Wow64ToolUsesThe32BitFoldersAndRegistryView) {
  struct Case {
    bool wow64;
    const char* programFiles;
    const char* commonFiles;
    const char* system;
  } cases[] = {
      {false, "C:\\Program Files\\Lantern Works\\tool.exe",
       "C:\\Program Files\\Common Files\\Lantern Works\\launcher.exe",
       "C:\\WINDOWS\\system32\\notepad.exe"},
      {true, "C:\\Program Files (x86)\\Lantern Works\\tool.exe",
       "C:\\Program Files (x86)\\Common Files\\Lantern Works\\launcher.exe",
       "C:\\WINDOWS\\SysWOW64\\notepad.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wow64 ? "WOW64" : "64-bit tool");
    std::vector<std::string> options = {"--edition", "xp"};
    if (c.wow64) options.push_back("--wow64");
    Init(options);
    Pack(GdfWithFolderTasks(), "x86");
    EXPECT_EQ(Quorvane({}), 0);
    std::string shown = Show();
    EXPECT_NE(shown.find(c.wow64 ? ", the tool a 32-bit process on 64-bit Windows (WOW64)\n"
                                 : ", the tool a 64-bit process\n"),
              std::string::npos)
        << shown;
    for (const char* target : {c.programFiles, c.commonFiles, c.system}) {
      EXPECT_NE(shown.find("target             " + std::string(target) + "\n"), std::string::npos)
          << target << "\n"
          << shown;
    }
    // The entry is in the view the tool's bitness gives, and only there.
    const std::string own = Section(shown, c.wow64 ? kUpgradeKey32 : kUpgradeKey);
    const std::string other = Section(shown, c.wow64 ? kUpgradeKey : kUpgradeKey32);
    EXPECT_NE(own.find("C:\\Games\\Ostry\\game_gdf.dll"), std::string::npos) << shown;
    EXPECT_EQ(other.find("game_gdf.dll"), std::string::npos) << shown;

    // The same view finds it again: removal takes it away.
    EXPECT_EQ(Quorvane({"-remove"}), 0);
    shown = Show();
    EXPECT_EQ(shown.find("game_gdf.dll"), std::string::npos) << shown;
  }
}

// A task based on every known folder a GDF may name, and, in the support
// folder with the longest index, the longest task name whose shortcut path
// still fits MAX_PATH and one unit more.
std::string GdfWithEveryBase(std::size_t longestName) {
  std::ifstream file(QUORVANE_SOURCE_DIR "/samples/demo_game.xml");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const char* bases[][2] = {
      {"Desktop", "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"},
      {"Documents", "{FDD39AD0-238F-46AF-ADB4-6C85480369C7}"},
      {"Public Desktop", "{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}"},
      {"Public Documents", "{ED4824AF-DCE4-45A8-81E2-FC7965083634}"},
      {"Windows", "{F38BF404-1D43-42F2-9305-67DE0B28FC23}"},
  };
  std::string tasks;
  int index = 3;
  for (const auto& base : bases) {
    tasks += "<Task index=\"" + std::to_string(index++) + "\" name=\"" + base[0] +
             "\"><FileTask path=\"x.txt\" baseKnownFolderID=\"" + base[1] + "\"/></Task>";
  }
  for (std::size_t length : {longestName, longestName + 1}) {
    tasks += "<Task index=\"2147483647\" name=\"" + std::string(length, 'n') +
             "\"><FileTask path=\"x.txt\"/></Task>";
  }
  text.insert(text.find("</Support>"), tasks);
  return text;
}

// XP keeps the task folders, and the folders tasks are based on, under
// C:\Documents and Settings; Vista and later under C:\ProgramData and
// C:\users.  The longer common folder leaves XP less room for a task's name:
// the longest that fits gets its shortcut, one unit more gets none, and the
// run succeeds either way.
TEST_F(OlderWindows, EachEditionPutsTheTasksInItsOwnFolders) {
  struct Case {
    const char* edition;
    std::string commonAppData;
    std::string user;  // the profile folder
    std::string allUsers;
    const char* documents;
    const char* windows;
  };
  const Case cases[] = {
      {"xp", "C:\\Documents and Settings\\All Users\\Application Data",
       "C:\\Documents and Settings\\alice", "C:\\Documents and Settings\\All Users", "My Documents",
       "C:\\WINDOWS"},
      {"win10", "C:\\ProgramData", "C:\\users\\alice", "C:\\users\\Public", "Documents",
       "C:\\Windows"},
  };
  const char* user = std::getenv("USER");
  const std::string previousUser = user ? user : "";
  setenv("USER", "alice", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    Init({"--edition", c.edition});
    // <common>\Microsoft\Windows\GameExplorer\{ID}\SupportTasks\2147483647\<name>.lnk
    // within MAX_PATH - 1 units.
    const std::size_t folder = c.commonAppData.size() + 32 + 38 + 14 + 10;
    const std::size_t longest = 259 - folder - 1 - 4;
    Pack(GdfWithEveryBase(longest), "x64");
    EXPECT_EQ(Quorvane({}), 0);
    const std::string shown = Show();
    const std::string tasks = c.commonAppData + "\\Microsoft\\Windows\\GameExplorer\\{";
    EXPECT_NE(shown.find("  " + tasks), std::string::npos) << shown;
    if (std::string(c.edition) == "xp") {
      EXPECT_EQ(shown.find("C:\\ProgramData"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("C:\\users"), std::string::npos) << shown;
    }
    for (const std::string& target :
         {c.user + "\\Desktop\\x.txt", c.user + "\\" + c.documents + "\\x.txt",
          c.allUsers + "\\Desktop\\x.txt", c.allUsers + "\\Documents\\x.txt",
          std::string(c.windows) + "\\x.txt"}) {
      EXPECT_NE(shown.find("target             " + target + "\n"), std::string::npos)
          << target << "\n"
          << shown;
    }
    EXPECT_NE(shown.find("\\SupportTasks\\2147483647\\" + std::string(longest, 'n') + ".lnk\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find(std::string(longest + 1, 'n')), std::string::npos) << shown;

    EXPECT_EQ(Quorvane({"-remove"}), 0);
    EXPECT_EQ(Show().find("GameExplorer\\{"), std::string::npos);
  }
  if (user) {
    setenv("USER", previousUser.c_str(), 1);
  } else {
    unsetenv("USER");
  }
}

}  // namespace
