/*
 * Exercises the writing and removal of task shortcuts on a simulated machine whose C: drive is a
 * host folder. Fixture setup registers one module under a fixed ID; the tests then call the
 * store's functions and inspect the resulting tree, translating Windows paths to host paths where
 * they touch files directly. Teardown checks that COM initialisations and live objects are
 * balanced after each fixture test. The last test stands outside the fixture because it needs the
 * same module registered differently.
 */
#include "tasks/task_shortcut_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/task_tree.h"
#include "tests/testing/trace_log.h"

namespace {

using testing_support::CommonTaskFolder;
using testing_support::Exists;
using testing_support::ReadTaskTree;

const char16_t kModule[] = u"C:\\Games\\Demo\\game_gdf.dll";
const GUID kId = {0x3D5F1C2A, 0x8B47, 0x4E19, {0x9C, 0x0D, 0x6A, 0x2E, 0x7F, 0x41, 0xB8, 0x53}};

// A failed translation is recorded but does not stop the test, since a fatal assertion cannot be
// used in a function that returns a value; the caller goes on with whatever `host` holds.
std::string HostPath(const std::u16string& windowsPath) {
  std::string host;
  EXPECT_TRUE(standin::WindowsToHostPath(windowsPath, &host));
  return host;
}

// A fresh machine on which the demo module is registered under kId through
// an upgrade entry; the current directory is C:\Games.
class StoreTest : public testing::Test {
 protected:
  // The current directory matters because SaveShellLink resolves a relative target against it. The
  // object count is taken last, so that anything setup leaves alive is part of the baseline.
  void SetUp() override {
    testing_support::WriteUpgradeEntryFor(testing_support::GuidText(kId), kModule);
    std::filesystem::create_directories(standin::DriveCFolder() + "/Games");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(standin::DriveCFolder() + "/Games");
    objects_ = standin::LiveObjectCount();
  }
  // Leaves the machine's folder before `machine_` is destroyed. The two counts then show that
  // SaveShellLink paired CoInitializeEx with CoUninitialize and released both the link and its
  // IPersistFile.
  void TearDown() override {
    std::filesystem::current_path(previous_);
    EXPECT_EQ(standin::ComInitCount(), 0);
    EXPECT_EQ(standin::LiveObjectCount(), objects_);
  }

  // Constructed before SetUp runs, so the registration and the folders land on this machine.
  standin::ScopedTestMachine machine_;
  std::filesystem::path previous_;
  long objects_ = 0;
};

// Each row varies one rule: any non-zero `support` selects SupportTasks, a negative index is
// printed as it is, and an empty name still gives a file. "C:\Games\Docs\" has no final component,
// so it is the working directory whole; "Bin\tool.exe" resolves from C:\Games and is cut to
// "C:\Games\Bin\".
TEST_F(StoreTest, FolderLayoutAndShortcutContent) {
  struct Case {
    const char16_t* name;
    const char16_t* arguments;
    const char16_t* target;
    int index;
    int support;
    int workingDirectory;
    std::string file;
    // A dash marks a part that was never set, an empty part one set to an empty string: null
    // arguments skip SetArguments, while u"" is passed on.
    std::string shortcut;  // target | arguments | working directory
  } cases[] = {
      {u"Play", u"-fullscreen", u"C:\\Games\\Bin\\game.exe", 0, 0, 1, "PlayTasks/0/Play.lnk",
       "C:\\Games\\Bin\\game.exe | -fullscreen | C:\\Games\\Bin\\"},
      {u"Manual", u"", u"C:\\Games\\Docs\\", 7, 2, 1, "SupportTasks/7/Manual.lnk",
       "C:\\Games\\Docs\\ |  | C:\\Games\\Docs\\"},
      {u"Web", nullptr, u"https://www.example.com/ostry", -1, 1, 0, "SupportTasks/-1/Web.lnk",
       "https://www.example.com/ostry | - | -"},
      {u"", u"", u"", 3, 0, 0, "PlayTasks/3/.lnk", " |  | -"},
      {u"Tool", nullptr, u"Bin\\tool.exe", 12, 0, 1, "PlayTasks/12/Tool.lnk",
       "Bin\\tool.exe | - | C:\\Games\\Bin\\"},
  };
  std::map<std::string, std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(WriteTaskShortcut(c.name, c.arguments, c.target, c.index, kModule, c.support,
                                c.workingDirectory),
              S_OK)
        << c.file;
    expected[c.file] = c.shortcut;
  }
  // Comparing whole maps catches extra files as well as missing or wrong ones.
  EXPECT_EQ(ReadTaskTree(CommonTaskFolder(kId)), expected);

  // An independent reader agrees on the first shortcut.
  std::string command =
      "lnkinfo '" + HostPath(CommonTaskFolder(kId) + u"\\PlayTasks\\0\\Play.lnk") + "' 2>&1";
  std::string output;
  // If the pipe cannot be opened, `output` stays empty and the searches below fail, so a missing
  // reader does not pass unnoticed.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    EXPECT_EQ(pclose(pipe), 0) << output;
  }
  EXPECT_NE(output.find("C:\\Games\\Bin\\game.exe"), std::string::npos) << output;
  EXPECT_NE(output.find("-fullscreen"), std::string::npos) << output;
  EXPECT_NE(output.find("Working directory"), std::string::npos) << output;
}

// The folder exists before the first write, so the failure of SHCreateDirectoryExW must be
// harmless. Both writes form the same link path, and the second save replaces the first without
// touching the neighbouring file.
TEST_F(StoreTest, FoldersAreReusedAndSameNameReplaces) {
  std::u16string folder = CommonTaskFolder(kId) + u"\\PlayTasks\\1";
  std::filesystem::create_directories(HostPath(folder));
  std::ofstream(HostPath(folder + u"\\Other.lnk")) << "kept";
  EXPECT_EQ(WriteTaskShortcut(u"Go", u"-a", u"C:\\A\\a.exe", 1, kModule, 0, 0), S_OK);
  EXPECT_EQ(WriteTaskShortcut(u"Go", u"-b", u"C:\\B\\b.exe", 1, kModule, 0, 0), S_OK);
  auto tree = ReadTaskTree(CommonTaskFolder(kId));
  EXPECT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree["PlayTasks/1/Go.lnk"], "C:\\B\\b.exe | -b | -");
  EXPECT_EQ(tree["PlayTasks/1/Other.lnk"], "(not a shell link)");
}

TEST_F(StoreTest, WhatCannotBeCreatedIsNotReported) {
  // A file where the game task folder should be: no folder, no shortcut.
  std::filesystem::create_directories(
      HostPath(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer"));
  std::ofstream(HostPath(CommonTaskFolder(kId))) << "in the way";
  EXPECT_EQ(WriteTaskShortcut(u"Play", u"", u"C:\\g.exe", 0, kModule, 0, 1), S_OK);
  EXPECT_FALSE(Exists(CommonTaskFolder(kId) + u"\\PlayTasks"));
  // Clears the way so that the second case can create its folders and fail only at the save.
  std::filesystem::remove(HostPath(CommonTaskFolder(kId)));

  // A shortcut path longer than 511 units is cut and the cut path is used;
  // no file system takes a name that long, so the save fails unreported.
  testing_support::TraceLog trace;
  std::u16string longName(480, u'n');
  EXPECT_EQ(WriteTaskShortcut(longName.c_str(), nullptr, u"C:\\g.exe", 0, kModule, 0, 0), S_OK);
  auto saves = trace.Calls("IPersistFile::Save");
  ASSERT_EQ(saves.size(), 1u);
  // ...\PlayTasks\0\ takes 97 units, leaving 414 for the name.
  EXPECT_NE(saves[0].find(std::string(414, 'n') + "\""), std::string::npos) << saves[0];
  // Together with the check above this fixes the cut exactly: a run of 414 ends the path, and no
  // longer run exists.
  EXPECT_EQ(saves[0].find(std::string(415, 'n')), std::string::npos) << saves[0];
  EXPECT_EQ(saves[0].find(".lnk"), std::string::npos) << saves[0];
  EXPECT_TRUE(ReadTaskTree(CommonTaskFolder(kId)).empty());
}

TEST_F(StoreTest, NamesCannotLeaveTheirIndexFolder) {
  // No shortcut, and a result that is no failure: the run goes on.
  for (const char16_t* name :
       {u"..\\..\\..\\Startup\\evil", u"../../evil", u"sub\\x", u"Readme / Manual"}) {
    EXPECT_EQ(WriteTaskShortcut(name, nullptr, u"C:\\evil.exe", 0, kModule, 0, 0), S_FALSE);
  }
  // The name is checked before any folder is looked up or created, so not even the parent tree
  // appears.
  EXPECT_FALSE(Exists(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(standin::DriveCFolder())) {
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
  }
}

// The lookup fails before SHCreateDirectoryExW is reached, so no empty folders are left behind.
TEST_F(StoreTest, UnregisteredModuleCreatesNothing) {
  EXPECT_EQ(WriteTaskShortcut(u"Play", u"", u"C:\\g.exe", 0, u"C:\\Games\\Other\\gdf.dll", 0, 1),
            E_FAIL);
  EXPECT_FALSE(Exists(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer"));
  EXPECT_EQ(WriteTaskShortcut(nullptr, u"", u"C:\\g.exe", 0, kModule, 0, 1), E_INVALIDARG);
  EXPECT_EQ(WriteTaskShortcut(u"Play", u"", nullptr, 0, kModule, 0, 1), E_INVALIDARG);
  EXPECT_EQ(WriteTaskShortcut(u"Play", u"", u"C:\\g.exe", 0, nullptr, 0, 1), E_INVALIDARG);
  // Null paths are refused before COM is initialised, which keeps the count at zero for TearDown.
  EXPECT_EQ(SaveShellLink(nullptr, nullptr, u"C:\\x.lnk", 0), E_INVALIDARG);
  EXPECT_EQ(SaveShellLink(u"C:\\g.exe", nullptr, nullptr, 0), E_INVALIDARG);
}

TEST_F(StoreTest, RemovalDeletesBothGameFoldersOnly) {
  std::u16string userFolder = u"C:\\users\\" + standin::Utf8ToUtf16(standin::UserName()) +
                              u"\\AppData\\Local\\Microsoft\\Windows\\GameExplorer\\" +
                              testing_support::GuidText(kId);
  // A deletion that finds no folder is only logged; the result is still S_OK.
  EXPECT_EQ(RemoveTaskFolders(kModule), S_OK);  // nothing there yet

  ASSERT_EQ(WriteTaskShortcut(u"Play", u"", u"C:\\g.exe", 0, kModule, 0, 1), S_OK);
  // Made by hand, because the default scope writes below the common root only.
  std::filesystem::create_directories(HostPath(userFolder + u"\\PlayTasks\\0"));
  std::ofstream(HostPath(userFolder + u"\\PlayTasks\\0\\Play.lnk")) << "user's own";
  // A sibling of the game's folder, to show that the deletion takes one game's folder and not its
  // parent.
  std::u16string neighbour = u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer\\{neighbour}";
  std::filesystem::create_directories(HostPath(neighbour));

  // A module without registration deletes nothing.
  EXPECT_EQ(RemoveTaskFolders(u"C:\\Games\\Other\\gdf.dll"), E_FAIL);
  EXPECT_TRUE(Exists(CommonTaskFolder(kId)));
  EXPECT_TRUE(Exists(userFolder));

  EXPECT_EQ(RemoveTaskFolders(kModule), S_OK);
  EXPECT_FALSE(Exists(CommonTaskFolder(kId)));
  EXPECT_FALSE(Exists(userFolder));
  EXPECT_TRUE(Exists(neighbour));
  EXPECT_EQ(RemoveTaskFolders(nullptr), E_INVALIDARG);
}

// GameIdText starts from GUID_NULL, so a lookup failure that went unnoticed would lead into the
// folder made here. Both calls must stop at the failure instead.
TEST(StoreWithEntryNamedOtherwise, MakesAndDeletesNothingUnderTheZeroId) {
  standin::ScopedTestMachine machine;
  // Another game's folder under the all-zero ID, and an entry for this
  // module whose name is not an ID.
  testing_support::WriteUpgradeEntryFor(u"not an id", kModule);
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, (CommonTaskFolder(GUID_NULL) + u"\\PlayTasks").c_str(),
                                 nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(WriteTaskShortcut(u"Play", u"", u"C:\\g.exe", 0, kModule, 0, 0), E_FAIL);
  EXPECT_TRUE(ReadTaskTree(CommonTaskFolder(GUID_NULL)).empty());
  EXPECT_EQ(RemoveTaskFolders(kModule), E_FAIL);
  EXPECT_TRUE(Exists(CommonTaskFolder(GUID_NULL) + u"\\PlayTasks"));
}

}  // namespace
