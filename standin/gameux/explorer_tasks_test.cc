#include "standin/gameux/explorer_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/testing/test_controls.h"

namespace standin {
namespace {

const char kGdf[] = R"(<?xml version="1.0"?>
<GameDefinitionFile xmlns="urn:schemas-microsoft-com:GameDescription.v1">
  <GameDefinition gameID="{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}">
    <Name>Tasks</Name>
    <ExtendedProperties>
      <GameTasks>
        <Play>
          <Primary><FileTask path="Bin\game.exe" arguments="-full"/></Primary>
          <Task index="1" name="Editor"><FileTask path="editor.exe"/></Task>
          <Task index="2" name="Nothing to run"/>
        </Play>
        <Support>
          <Task index="0" name="Read me"><FileTask path="readme.txt"/></Task>
          <Task index="1" name="Web"><URLTask Link="https://example.com/"/></Task>
          <Task index="2" name="Manual">
            <FileTask path="Game\manual.pdf"
                      baseKnownFolderID="{ED4824AF-DCE4-45A8-81E2-FC7965083634}"/>
          </Task>
          <Task index="3" name="Unknown base">
            <FileTask path="x.exe" baseKnownFolderID="{00000000-0000-0000-0000-000000000001}"/>
          </Task>
        </Support>
      </GameTasks>
    </ExtendedProperties>
  </GameDefinition>
</GameDefinitionFile>
)";

struct Expected {
  bool support;
  bool primary;
  const char* index;
  const char* name;
  const char* target;
  const char* arguments;  // null: none
  bool shown;
};

// The GDF's tasks in its order; a task with nothing to run left out; file
// paths below the install folder or the known folder of the machine's
// edition; support tasks shown only when they are web links.
TEST(ExplorerTasksTest, ReadsTheGdfsTasksAsTheEditionLaysOutItsFolders) {
  const struct {
    Edition edition;
    const char* publicDocuments;
  } editions[] = {{Edition::kWin7, "C:\\users\\Public\\Documents"},
                  {Edition::kXp, "C:\\Documents and Settings\\All Users\\Documents"}};
  for (const auto& edition : editions) {
    MachineSettings settings;
    settings.edition = edition.edition;
    ScopedTestMachine machine(settings);
    const std::string manual = std::string(edition.publicDocuments) + "\\Game\\manual.pdf";
    const Expected expected[] = {
        {false, true, "", "Play", "C:\\Games\\T\\Bin\\game.exe", "-full", true},
        {false, false, "1", "Editor", "C:\\Games\\T\\editor.exe", nullptr, true},
        {true, false, "0", "Read me", "C:\\Games\\T\\readme.txt", nullptr, false},
        {true, false, "1", "Web", "https://example.com/", nullptr, true},
        {true, false, "2", "Manual", manual.c_str(), nullptr, false},
        {true, false, "3", "Unknown base", "{00000000-0000-0000-0000-000000000001}\\x.exe", nullptr,
         false},
    };
    std::vector<ExplorerTask> tasks;
    ASSERT_TRUE(ReadExplorerTasks(kGdf, u"C:\\Games\\T\\", &tasks));
    ASSERT_EQ(std::size(expected), tasks.size()) << EditionName(edition.edition);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      SCOPED_TRACE(std::string(EditionName(edition.edition)) + " task " + std::to_string(i));
      const ExplorerTask& task = tasks[i];
      EXPECT_EQ(expected[i].support, task.support);
      EXPECT_EQ(expected[i].primary, task.primary);
      EXPECT_EQ(expected[i].index, Utf16ToUtf8(task.index));
      EXPECT_EQ(expected[i].name, Utf16ToUtf8(task.name));
      EXPECT_EQ(expected[i].target, Utf16ToUtf8(task.target));
      EXPECT_EQ(expected[i].arguments != nullptr, task.arguments.has_value());
      if (expected[i].arguments && task.arguments) {
        EXPECT_EQ(expected[i].arguments, Utf16ToUtf8(*task.arguments));
      }
      EXPECT_EQ(expected[i].shown, task.hidden == nullptr);
    }
  }
}

TEST(ExplorerTasksTest, NoTasksWithoutGameTasksAndNoneFromABrokenGdf) {
  ScopedTestMachine machine;
  std::vector<ExplorerTask> tasks{ExplorerTask()};
  EXPECT_TRUE(ReadExplorerTasks(
      "<GameDefinitionFile><GameDefinition gameID=\"{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}\"/>"
      "</GameDefinitionFile>",
      u"C:\\G", &tasks));
  EXPECT_TRUE(tasks.empty());
  EXPECT_FALSE(ReadExplorerTasks("<GameDefinitionFile>", u"C:\\G", &tasks));
  EXPECT_TRUE(tasks.empty());
}

// Only Windows 7's Games Explorer takes the tasks from the GDF, and only
// while it is registered.
TEST(ExplorerTasksTest, ShownOnlyByARegisteredWindows7GamesExplorer) {
  const struct {
    Edition edition;
    bool registered;
    bool shows;
  } cases[] = {{Edition::kWin7, true, true},
               {Edition::kWin7, false, false},
               {Edition::kVista, true, false},
               {Edition::kXp, true, false},
               {Edition::kWin10, true, false}};
  for (const auto& c : cases) {
    MachineSettings settings;
    settings.edition = c.edition;
    settings.gamesExplorerRegistered = c.registered;
    ScopedTestMachine machine(settings);
    EXPECT_EQ(c.shows, ExplorerShowsGdfTasks()) << EditionName(c.edition) << " " << c.registered;
  }
}

// As show and the check tell them: one line per text, none longer than 255
// characters and "...", hidden tasks with the reason.
TEST(ExplorerTasksTest, ToldOnOneLineEachAndCut) {
  ExplorerTask primary;
  primary.primary = true;
  primary.name = u"Play";
  primary.target = u"C:\\G\\a.exe";
  primary.arguments = u"-x\r\n-y";
  ExplorerTask support;
  support.support = true;
  support.index = u"0";
  support.name = std::u16string(300, u'n');
  support.hidden = "Windows 7 shows only support tasks that are web links";
  EXPECT_EQ(DescribeExplorerTasks({primary, support}, 2),
            "  tasks the Games Explorer shows, read from the GDF:\n"
            "    play, primary (a double-click on the game runs it)  Play\n"
            "      target     C:\\G\\a.exe\n"
            "      arguments  -x  -y\n"
            "    support 0  " +
                std::string(255, 'n') +
                "...\n"
                "      not shown: Windows 7 shows only support tasks that are web links\n");
  EXPECT_EQ(DescribeExplorerTasks({}, 0),
            "tasks the Games Explorer shows, read from the GDF:\n  (none)\n");
}

}  // namespace
}  // namespace standin
