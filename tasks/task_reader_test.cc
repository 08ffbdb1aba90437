#include "tasks/task_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "standin/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/task_tree.h"

namespace {

using testing_support::CommonTaskFolder;
using testing_support::ReadTaskTree;
using Tree = std::map<std::string, std::string>;

const char16_t kModule[] = u"C:\\Games\\Demo\\game_gdf.dll";
const char16_t kInstall[] = u"C:\\Games\\Demo\\";
const GUID kId = {0x3D5F1C2A, 0x8B47, 0x4E19, {0x9C, 0x0D, 0x6A, 0x2E, 0x7F, 0x41, 0xB8, 0x53}};

std::string WithTasks(const std::string& gameTasks) {
  return "<GameDefinitionFile><GameDefinition><ExtendedProperties><GameTasks>" + gameTasks +
         "</GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";
}

std::string FileTask(const std::string& path) { return "<FileTask path=\"" + path + "\"/>"; }

std::string Task(const std::string& name, const std::string& index, const std::string& body) {
  return "<Task name=\"" + name + "\" index=\"" + index + "\">" + body + "</Task>";
}

const std::string kPrimary = "<Primary>" + FileTask("g.exe") + "</Primary>";
const std::string kPlayShortcut = "C:\\Games\\Demo\\g.exe |  | C:\\Games\\Demo\\";

struct Case {
  const char* what;
  std::string gdf;
  HRESULT result;
  Tree shortcuts;
  bool messageBox = false;
  const char* faultSite = nullptr;  // fails the first call of that site
};

std::vector<Case> Cases() {
  const std::string support =
      "<Support>" + Task("Manual", "0", FileTask("manual.pdf")) + "</Support>";
  const Tree supportShortcut = {
      {"SupportTasks/0/Manual.lnk", "C:\\Games\\Demo\\manual.pdf |  | C:\\Games\\Demo\\"}};
  Tree playAndSupport = supportShortcut;
  playAndSupport["PlayTasks/0/Play.lnk"] = kPlayShortcut;
  return {
      {"no Play element, support tasks present", WithTasks(support), S_FALSE, {}, true},
      {"no GameTasks at all", "<GameDefinitionFile><GameDefinition/></GameDefinitionFile>",
       S_FALSE, {}, true},
      {"Play without Primary: no play task, support tasks still made",
       WithTasks("<Play>" + Task("Go", "1", FileTask("go.exe")) + "</Play>" + support), S_OK,
       supportShortcut},
      {"only Primary and what follows it",
       WithTasks("<Play>" + Task("Before", "1", FileTask("b.exe")) + kPrimary +
                 Task("After", "2", FileTask("a.exe")) + "</Play>"),
       S_OK,
       {{"PlayTasks/0/Play.lnk", kPlayShortcut},
        {"PlayTasks/2/After.lnk", "C:\\Games\\Demo\\a.exe |  | C:\\Games\\Demo\\"}}},
      {"Primary's own name and index are ignored",
       WithTasks("<Play><Primary name=\"Start\" index=\"5\">" + FileTask("g.exe") +
                 "</Primary></Play>"),
       S_OK, {{"PlayTasks/0/Play.lnk", kPlayShortcut}}},
      {"a failing Primary stops everything",
       WithTasks("<Play><Primary><FileTask path=\"g.exe\" "
                 "baseKnownFolderID=\"{F38BF404-1D43-42F2-9305-67DE0B28FC23}\"/></Primary>" +
                 Task("After", "2", FileTask("a.exe")) + "</Play>" + support),
       E_ACCESSDENIED, {}, false, "SHGetFolderPathW"},
      {"a failing play task in the middle does not stop the walk",
       WithTasks("<Play>" + kPrimary + Task("Bad\\Name", "1", FileTask("x.exe")) +
                 Task("Good", "2", FileTask("y.exe")) + "</Play>" + support),
       S_OK,
       [&] {
         Tree tree = playAndSupport;
         tree["PlayTasks/2/Good.lnk"] = "C:\\Games\\Demo\\y.exe |  | C:\\Games\\Demo\\";
         return tree;
       }()},
      {"a failing last play task blocks the support tasks",
       WithTasks("<Play>" + kPrimary + Task("Bad/Name", "1", FileTask("x.exe")) + "</Play>" +
                 support),
       HRESULT_FROM_WIN32(ERROR_INVALID_NAME), {{"PlayTasks/0/Play.lnk", kPlayShortcut}}},
      {"comment before the first support Task, other element after it",
       WithTasks("<Play>" + kPrimary + "</Play><Support><!-- first -->" +
                 Task("Manual", "0", FileTask("manual.pdf")) +
                 "<Extra name=\"Extra\" index=\"4\">" + FileTask("extra.exe") + "</Extra>" +
                 "<!-- last --></Support>"),
       S_FALSE,  // the comment at the end is the last task: no index attribute
       [&] {
         Tree tree = playAndSupport;
         tree["SupportTasks/4/Extra.lnk"] = "C:\\Games\\Demo\\extra.exe |  | C:\\Games\\Demo\\";
         return tree;
       }()},
      {"known folders from the table, exactly as written",
       WithTasks("<Play>" + kPrimary + "</Play><Support>" +
                 Task("Common", "1",
                      "<FileTask path=\"Lantern\\l.exe\" "
                      "baseKnownFolderID=\"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}\"/>") +
                 Task("Files", "2",
                      "<FileTask path=\"Ostry\" "
                      "baseKnownFolderID=\"{905e63b6-c1bf-494e-b29c-65b732d3d21a}\"/>") +
                 Task("Upper", "3",
                      "<FileTask path=\"x.exe\" "
                      "baseKnownFolderID=\"{905E63B6-C1BF-494E-B29C-65B732D3D21A}\"/>") +
                 "</Support>"),
       S_FALSE,
       {{"PlayTasks/0/Play.lnk", kPlayShortcut},
        {"SupportTasks/1/Common.lnk",
         "C:\\Program Files\\Common Files\\Lantern\\l.exe |  | C:\\Program Files\\Common Files\\Lantern\\"},
        {"SupportTasks/2/Files.lnk",
         "C:\\Program Files\\Ostry |  | C:\\Program Files\\"}}},
      {"missing attributes",
       WithTasks("<Play><Primary><FileTask/></Primary>" +
                 std::string("<Task index=\"1\"><URLTask/></Task>") +
                 "<Task name=\"Base\" index=\"2\"><FileTask "
                 "baseKnownFolderID=\"{F38BF404-1D43-42F2-9305-67DE0B28FC23}\"/></Task>" +
                 Task("Empty", "3", "") + "</Play>"),
       S_OK,
       {{"PlayTasks/0/Play.lnk", "C:\\Games\\Demo\\ |  | C:\\Games\\Demo\\"},
        {"PlayTasks/1/.lnk", " | - | -"},
        {"PlayTasks/2/Base.lnk", "C:\\Windows\\ |  | C:\\Windows\\"}}},
      {"index texts",
       WithTasks("<Play>" + kPrimary + Task("A", "", "<URLTask Link=\"a\"/>") +
                 Task("B", "12abc", "<URLTask Link=\"b\"/>") +
                 Task("C", "-3", "<URLTask Link=\"c\"/>") +
                 Task("D", " 99999999999", "<URLTask Link=\"d\"/>") +
                 Task("E", "-99999999999", "<URLTask Link=\"e\"/>") +
                 "<Task name=\"F\"><URLTask Link=\"f\"/></Task></Play>"),
       S_OK,
       {{"PlayTasks/0/Play.lnk", kPlayShortcut},
        {"PlayTasks/0/A.lnk", "a | - | -"},
        {"PlayTasks/12/B.lnk", "b | - | -"},
        {"PlayTasks/-3/C.lnk", "c | - | -"},
        {"PlayTasks/2147483647/D.lnk", "d | - | -"},
        {"PlayTasks/-2147483648/E.lnk", "e | - | -"},
        {"PlayTasks/0/F.lnk", "f | - | -"}}},
  };
}

TEST(TaskReader, TasksOfTheGdfBecomeShortcuts) {
  for (const Case& c : Cases()) {
    standin::ScopedTestMachine machine;
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, c.gdf)) << c.what;
    testing_support::WriteUpgradeEntryFor(testing_support::GuidText(kId), kModule);
    if (c.faultSite) standin::InjectFault(c.faultSite, E_ACCESSDENIED);
    long objects = standin::LiveObjectCount();

    EXPECT_EQ(CreateGameTasks(kInstall, kModule), c.result) << c.what;
    EXPECT_EQ(ReadTaskTree(CommonTaskFolder(kId)), c.shortcuts) << c.what;
    int boxes = 0;
    for (const auto& event : standin::ReadEvents()) {
      if (event.kind == "MessageBox") {
        ++boxes;
        EXPECT_EQ(event.caption, "Quorvane");
        EXPECT_EQ(event.text,
                  "The game task information is missing! Please check your GDF file and "
                  "reinstall the game again!");
      }
    }
    EXPECT_EQ(boxes, c.messageBox ? 1 : 0) << c.what;
    EXPECT_EQ(standin::ComInitCount(), 0) << c.what;
    EXPECT_EQ(standin::LiveObjectCount(), objects) << c.what;
  }
}

TEST(TaskReader, InstallDirectoryIsUsedAsItComes) {
  standin::ScopedTestMachine machine;
  ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, WithTasks("<Play>" + kPrimary + "</Play>")));
  testing_support::WriteUpgradeEntryFor(testing_support::GuidText(kId), kModule);
  // Without a final separator the directory runs into the path.
  EXPECT_EQ(CreateGameTasks(u"C:\\Games\\Demo", kModule), S_OK);
  EXPECT_EQ(ReadTaskTree(CommonTaskFolder(kId))["PlayTasks/0/Play.lnk"],
            "C:\\Games\\Demog.exe |  | C:\\Games\\");
  EXPECT_EQ(CreateGameTasks(nullptr, kModule), E_INVALIDARG);
  EXPECT_EQ(CreateGameTasks(kInstall, nullptr), E_INVALIDARG);
  EXPECT_EQ(CreateGameTasks(kInstall, u"C:\\Games\\absent.dll"), E_FAIL);
}

TEST(KnownFolderToCsidl, ExactTable) {
  int csidl = -7;
  EXPECT_EQ(KnownFolderToCsidl(u"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", &csidl), S_OK);
  EXPECT_EQ(csidl, CSIDL_SYSTEM);
  EXPECT_EQ(KnownFolderToCsidl(u"{1ac14e77-02e7-4e5d-b744-2eb1ae5198b7}", &csidl), S_FALSE);
  EXPECT_EQ(csidl, CSIDL_SYSTEM);
  EXPECT_EQ(KnownFolderToCsidl(u"", &csidl), S_FALSE);
  EXPECT_EQ(KnownFolderToCsidl(nullptr, &csidl), E_INVALIDARG);
  EXPECT_EQ(KnownFolderToCsidl(u"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", nullptr), E_INVALIDARG);
}

}  // namespace
