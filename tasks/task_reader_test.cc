/*
 * Runs the task walk end to end on a test machine: a GDF text is written into a module,
 * CreateGameTasks is called on it, and the shortcuts left behind are read back as a map from
 * relative path to contents. A table of cases covers the order of the walk and what a failing task
 * stops. Separate tests cover the joining of directory and path, the known-folder lookup and
 * running out of memory. In each walk the module and its upgrade entry must be in place before the
 * call, and faults are set after them so that the setup does not use them up.
 */
#include "tasks/task_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/process/event_log.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/task_tree.h"
#include "tests/testing/trace_log.h"

namespace {

using testing_support::CommonTaskFolder;
using testing_support::ReadTaskTree;
using Tree = std::map<std::string, std::string>;

const char16_t kModule[] = u"C:\\Games\\Demo\\game_gdf.dll";
// Ends in a separator because the target is this text immediately followed by the task's path:
// with "g.exe" it gives C:\Games\Demo\g.exe.
const char16_t kInstall[] = u"C:\\Games\\Demo\\";
// Ties the two ends of a run together: the upgrade entry is written for this GUID and the
// shortcuts are read from its task folder, so both must use the same value.
const GUID kId = {0x3D5F1C2A, 0x8B47, 0x4E19, {0x9C, 0x0D, 0x6A, 0x2E, 0x7F, 0x41, 0xB8, 0x53}};

// Supplies the element path that GAME_TASKS_PATH selects. The argument is spliced in as raw
// markup, so it must be well formed; cases about a missing GameTasks write out the whole document
// instead.
std::string WithTasks(const std::string& gameTasks) {
  return "<GameDefinitionFile><GameDefinition><ExtendedProperties><GameTasks>" + gameTasks +
         "</GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";
}

// Without a baseKnownFolderID the target falls back to the install directory, and without an
// arguments attribute the arguments read as empty text.
std::string FileTask(const std::string& path) { return "<FileTask path=\"" + path + "\"/>"; }

// The name and index go between the quotes unescaped, which lets a case pass texts such as "12abc"
// or a name with a backslash straight to the reader.
std::string Task(const std::string& name, const std::string& index, const std::string& body) {
  return "<Task name=\"" + name + "\" index=\"" + index + "\">" + body + "</Task>";
}

// Needs no name or index, since the primary task is read as "Play" with index 0 whatever its
// element says.
const std::string kPrimary = "<Primary>" + FileTask("g.exe") + "</Primary>";
// A file task below the Windows folder: its folder query is the task's
// first platform call of SHGetFolderPathW, so a fault can fail it.
const std::string kWindowsFileTask =
    "<FileTask path=\"w.exe\" baseKnownFolderID=\"{F38BF404-1D43-42F2-9305-67DE0B28FC23}\"/>";
// The form in which a shortcut is read back: target, arguments, and the target up to its last
// separator. A file task without arguments leaves the middle part blank, while a URL task shows
// "-" in the last two parts.
const std::string kPlayShortcut = "C:\\Games\\Demo\\g.exe |  | C:\\Games\\Demo\\";

// One GDF and all that a run on it must leave behind. The defaults of the last three fields mean
// no message box and no fault, so most rows end after the shortcuts.
struct Case {
  std::string what;
  std::string gdf;
  HRESULT result;
  Tree shortcuts;
  bool messageBox = false;
  const char* faultSite = nullptr;  // fails one call of that site
  int faultSkip = 0;                // after this many calls of it
};

std::vector<Case> Cases() {
  // The support task shared by many rows. As support tasks are walked last, the presence of
  // Manual.lnk shows whether the walk got past the play tasks.
  const std::string support =
      "<Support>" + Task("Manual", "0", FileTask("manual.pdf")) + "</Support>";
  // Keys are built from the kind of task, the index as a number and the name, here SupportTasks, 0
  // and Manual.
  const Tree supportShortcut = {
      {"SupportTasks/0/Manual.lnk", "C:\\Games\\Demo\\manual.pdf |  | C:\\Games\\Demo\\"}};
  // A copy, because the case without a Primary still expects the support shortcut alone.
  Tree playAndSupport = supportShortcut;
  playAndSupport["PlayTasks/0/Play.lnk"] = kPlayShortcut;
  // The expected result is that of the last node visited, not a summary of the walk. A play task
  // may fail with E_ACCESSDENIED and the row still expects S_OK because a later task succeeded;
  // the shortcuts show which task was lost.
  std::vector<Case> cases = {
      {"no Play element, support tasks present", WithTasks(support), S_FALSE, {}, true},
      {"an empty GameTasks: the box as well", WithTasks(""), S_FALSE, {}, true},
      // GameTasks is optional: nothing is missing, nothing is shown.
      {"no GameTasks at all: no task, no box",
       "<GameDefinitionFile><GameDefinition><ExtendedProperties/></GameDefinition>"
       "</GameDefinitionFile>",
       S_OK,
       {},
       false},
      {"no ExtendedProperties at all: no task, no box",
       "<GameDefinitionFile><GameDefinition/></GameDefinitionFile>",
       S_OK,
       {},
       false},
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
       S_OK,
       {{"PlayTasks/0/Play.lnk", kPlayShortcut}}},
      {"a failing Primary stops everything",
       WithTasks("<Play><Primary><FileTask path=\"g.exe\" "
                 "baseKnownFolderID=\"{F38BF404-1D43-42F2-9305-67DE0B28FC23}\"/></Primary>" +
                 Task("After", "2", FileTask("a.exe")) + "</Play>" + support),
       E_ACCESSDENIED,
       {},
       false,
       "SHGetFolderPathW"},
      {"a failing play task in the middle does not stop the walk",
       WithTasks("<Play>" + kPrimary + Task("Bad", "1", kWindowsFileTask) +
                 Task("Good", "2", FileTask("y.exe")) + "</Play>" + support),
       S_OK,
       [&] {
         // Bad has index 1 and no entry here. The skip of 1 lets one folder query pass before the
         // fault hits the query for Bad, and the walk then goes on to Good and Manual, whose
         // success replaces the failure.
         Tree tree = playAndSupport;
         tree["PlayTasks/2/Good.lnk"] = "C:\\Games\\Demo\\y.exe |  | C:\\Games\\Demo\\";
         return tree;
       }(),
       false, "SHGetFolderPathW", 1},
      {"a failing last play task blocks the support tasks",
       WithTasks("<Play>" + kPrimary + Task("Bad", "1", kWindowsFileTask) + "</Play>" + support),
       E_ACCESSDENIED,
       {{"PlayTasks/0/Play.lnk", kPlayShortcut}},
       false,
       "SHGetFolderPathW",
       1},
      {"comment before the first support Task, other element after it",
       WithTasks("<Play>" + kPrimary + "</Play><Support><!-- first -->" +
                 Task("Manual", "0", FileTask("manual.pdf")) +
                 "<Extra name=\"Extra\" index=\"4\">" + FileTask("extra.exe") + "</Extra>" +
                 "<!-- last --></Support>"),
       S_FALSE,  // the comment at the end is the last task: no index attribute
       [&] {
         // Extra gets a shortcut although it is no Task element: the name matters just for finding
         // the first support task, and from there the walk steps through siblings of whatever
         // kind. The leading comment lies before that start and is not visited, while the closing
         // one is.
         Tree tree = playAndSupport;
         tree["SupportTasks/4/Extra.lnk"] = "C:\\Games\\Demo\\extra.exe |  | C:\\Games\\Demo\\";
         return tree;
       }()},
      {"known folders from the table, in either letter case",
       WithTasks("<Play>" + kPrimary + "</Play><Support>" +
                 Task("Common", "1",
                      "<FileTask path=\"Lantern\\l.exe\" "
                      "baseKnownFolderID=\"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}\"/>") +
                 Task("Files", "2",
                      "<FileTask path=\"Ostry\" "
                      "baseKnownFolderID=\"{905e63b6-c1bf-494e-b29c-65b732d3d21a}\"/>") +
                 Task("Upper", "3",
                      "<FileTask path=\"Ostry\\x.exe\" "
                      "baseKnownFolderID=\"{905E63B6-C1BF-494E-B29C-65B732D3D21A}\"/>") +
                 Task("Unlisted", "4",
                      "<FileTask path=\"y.exe\" "
                      "baseKnownFolderID=\"{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}\"/>") +
                 "</Support>"),
       S_FALSE,  // the last task's folder is not in the table
       {{"PlayTasks/0/Play.lnk", kPlayShortcut},
        {"SupportTasks/1/Common.lnk",
         "C:\\Program Files\\Common Files\\Lantern\\l.exe |  | C:\\Program Files\\Common "
         "Files\\Lantern\\"},
        {"SupportTasks/2/Files.lnk", "C:\\Program Files\\Ostry |  | C:\\Program Files\\"},
        {"SupportTasks/3/Upper.lnk",
         "C:\\Program Files\\Ostry\\x.exe |  | C:\\Program Files\\Ostry\\"}}},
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
  // A name that makes no file name (a separator would put the shortcut
  // elsewhere, a colon into a stream of another file): no shortcut for that
  // task, the walk goes on, and the last play task so named does not block
  // the support tasks.
  Tree withGood = playAndSupport;
  // Expects Play, Good and Manual; the task with index 1 is the one whose name is refused, so it
  // has no entry.
  withGood["PlayTasks/2/Good.lnk"] = "C:\\Games\\Demo\\y.exe |  | C:\\Games\\Demo\\";
  // Covers a backslash, a slash and a colon, with and without spaces around them. Each name yields
  // two cases, eight in all.
  for (const std::string name : {"Bad\\Name", "Readme / Manual", "Part 2: Return", "a:b"}) {
    cases.push_back({"named \"" + name + "\": no shortcut for it, the walk goes on",
                     WithTasks("<Play>" + kPrimary + Task(name, "1", FileTask("x.exe")) +
                               Task("Good", "2", FileTask("y.exe")) + "</Play>" + support),
                     S_OK, withGood});
    // Here the refused name comes last among the play tasks. Had it counted as a failure,
    // WalkGameTasks would have returned before selecting Support and Manual.lnk would be absent.
    cases.push_back(
        {"the last play task named \"" + name + "\" does not block the support tasks",
         WithTasks("<Play>" + kPrimary + Task(name, "1", FileTask("x.exe")) + "</Play>" + support),
         S_OK, playAndSupport});
  }
  return cases;
}

TEST(TaskReader, TasksOfTheGdfBecomeShortcuts) {
  for (const Case& c : Cases()) {
    // Set up anew for each case, so that the message boxes counted below belong to this case
    // alone.
    standin::ScopedTestMachine machine;
    // An ASSERT leaves the whole test, so a module that cannot be written also skips the remaining
    // cases; the EXPECT checks below let them run on.
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, c.gdf)) << c.what;
    testing_support::WriteUpgradeEntryFor(testing_support::GuidText(kId), kModule);
    if (c.faultSite) standin::InjectFault(c.faultSite, E_ACCESSDENIED, 1, c.faultSkip);
    // Counted after the setup and right before the call, so that a difference afterwards can come
    // only from references the call left open.
    long objects = standin::LiveObjectCount();

    // The scope is left at its default, GIS_ALL_USERS, which is why the shortcuts are looked for
    // in the common task folder.
    EXPECT_EQ(CreateGameTasks(kInstall, kModule), c.result) << c.what;
    // Compares whole maps, so an unexpected shortcut fails the case just as a lacking one does.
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
    // Demands an exact count: a second box fails a case that expects one, and so does any box
    // where none is expected.
    EXPECT_EQ(boxes, c.messageBox ? 1 : 0) << c.what;
    // CreateGameTasks initialises COM for itself and must have undone that on each way out, the
    // early returns included.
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
  // Null arguments are turned away before COM is initialised or the GDF is loaded.
  EXPECT_EQ(CreateGameTasks(nullptr, kModule), E_INVALIDARG);
  EXPECT_EQ(CreateGameTasks(kInstall, nullptr), E_INVALIDARG);
  EXPECT_EQ(CreateGameTasks(kInstall, u"C:\\Games\\absent.dll"), E_FAIL);
}

// Tools list the folders by the table's names (gdfpack check names them
// for an unknown baseKnownFolderID): each row resolves to its own folder and
// names that folder.
TEST(KnownFolders, EachRowResolvesAndNamesItsFolder) {
  // Written out apart from the table, so that a changed, added or dropped row shows up as a
  // difference between the two maps.
  const std::map<int, std::string> names = {
      {CSIDL_PROGRAM_FILES, "Program Files"},
      {CSIDL_PROGRAM_FILES_COMMON, "Common Files"},
      {CSIDL_DESKTOP, "Desktop"},
      {CSIDL_PERSONAL, "Documents"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, "Public Desktop"},
      {CSIDL_COMMON_DOCUMENTS, "Public Documents"},
      {CSIDL_SYSTEM, "System"},
      {CSIDL_WINDOWS, "Windows"},
  };
  std::map<int, std::string> listed;
  for (const KnownFolder& row : KnownFolders()) {
    // A value that no row holds, so a lookup that leaves the output alone cannot pass for a match.
    int csidl = -7;
    // The lookup stops at the first matching row. A row that repeated an earlier GUID with another
    // folder would therefore get the earlier row's number and fail the next check.
    EXPECT_EQ(KnownFolderToCsidl(row.id, &csidl), S_OK) << row.name;
    EXPECT_EQ(csidl, row.csidl) << row.name;
    listed[row.csidl] = row.name;
  }
  EXPECT_EQ(listed, names);
}

TEST(KnownFolderToCsidl, EveryRowInEitherLetterCase) {
  struct Row {
    // The capital form, from which the other spellings are derived. The table holds the first GUID
    // in small letters, so this row also proves that the table's side is compared without regard
    // to case.
    std::u16string upper;
    int csidl;
  } rows[] = {
      {u"{905E63B6-C1BF-494E-B29C-65B732D3D21A}", CSIDL_PROGRAM_FILES},
      {u"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}", CSIDL_PROGRAM_FILES_COMMON},
      {u"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", CSIDL_DESKTOP},
      {u"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", CSIDL_PERSONAL},
      {u"{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}", CSIDL_COMMON_DESKTOPDIRECTORY},
      {u"{ED4824AF-DCE4-45A8-81E2-FC7965083634}", CSIDL_COMMON_DOCUMENTS},
      {u"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", CSIDL_SYSTEM},
      {u"{F38BF404-1D43-42F2-9305-67DE0B28FC23}", CSIDL_WINDOWS},
  };
  for (const Row& row : rows) {
    std::u16string lower = row.upper;
    for (char16_t& unit : lower) {
      // Adding 32 turns a capital into its small letter, 'A' (65) into 'a' (97). Digits, braces
      // and hyphens lie outside the range and stay as they are.
      if (unit >= u'A' && unit <= u'F') unit = static_cast<char16_t>(unit + 32);
    }
    std::u16string mixed = row.upper;
    // Takes the even positions from the small form, so one text mixes both cases: "{905E63B6"
    // becomes "{905e63B6", with the E at position 4 changed and the B at position 7 kept.
    for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = lower[i];
    for (const std::u16string& text : {row.upper, lower, mixed}) {
      int csidl = -7;
      EXPECT_EQ(KnownFolderToCsidl(text.c_str(), &csidl), S_OK) << standin::Utf16ToUtf8(text);
      EXPECT_EQ(csidl, row.csidl) << standin::Utf16ToUtf8(text);
    }
    // Braces and hyphens exactly; nothing more, nothing less.
    std::u16string noBraces = row.upper.substr(1, row.upper.size() - 2);
    std::u16string hyphenMoved = row.upper;
    // Position 9 holds the first hyphen, after the brace and eight digits. The swap turns
    // "{905E63B6-C1BF" into "{905E63B6C-1BF": same length and same characters, but no match.
    std::swap(hyphenMoved[9], hyphenMoved[10]);
    // The longer and the shorter text guard the end of the comparison, which must find both
    // strings finished: a trailing space meets the row's terminator, and a cut text ends where the
    // row still has its brace.
    for (const std::u16string& text :
         {noBraces, hyphenMoved, row.upper + u" ", row.upper.substr(0, row.upper.size() - 1),
          u"(" + noBraces + u")"}) {
      int csidl = -7;
      EXPECT_EQ(KnownFolderToCsidl(text.c_str(), &csidl), S_FALSE) << standin::Utf16ToUtf8(text);
      EXPECT_EQ(csidl, -7);
    }
  }
  // Shared by the lookups that follow, none of which may write to it.
  int csidl = -7;
  EXPECT_EQ(KnownFolderToCsidl(u"", &csidl), S_FALSE);
  // Program Files (x86) is not in the table.
  EXPECT_EQ(KnownFolderToCsidl(u"{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}", &csidl), S_FALSE);
  EXPECT_EQ(csidl, -7);
  // Either pointer being null is an error, E_INVALIDARG, and so stays distinct from S_FALSE for a
  // text that is not listed.
  EXPECT_EQ(KnownFolderToCsidl(nullptr, &csidl), E_INVALIDARG);
  EXPECT_EQ(KnownFolderToCsidl(u"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", nullptr), E_INVALIDARG);
}

}  // namespace

namespace {

// Every selection of the walk that cannot allocate its query fails the walk
// with E_OUTOFMEMORY: no message box, nothing after it made.
TEST(TaskReader, SelectionOutOfMemoryFailsTheWalk) {
  // Holds both kinds of task, so that the walk makes each kind of selection. Tools is a URL task,
  // for which the search for a FileTask comes first and finds nothing.
  const std::string gdf =
      WithTasks("<Play>" + kPrimary + Task("Tools", "1", "<URLTask Link=\"t\"/>") +
                "</Play><Support>" + Task("Manual", "0", FileTask("m.pdf")) + "</Support>");
  // The clean walk: which allocations are the queries of selections.
  std::vector<int> selectionQueries;
  {
    standin::ScopedTestMachine machine;
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, gdf));
    testing_support::WriteUpgradeEntryFor(testing_support::GuidText(kId), kModule);
    // Starts after the setup, so the allocations are numbered from the beginning of
    // CreateGameTasks, just as the fault counts them in the second part.
    testing_support::TraceLog trace;
    ASSERT_EQ(CreateGameTasks(kInstall, kModule), S_OK);
    std::vector<std::string> lines = trace.Lines();
    int allocations = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // A search backwards from position 0 can match just at the start, so this tests for a
      // prefix; lines of other calls are passed over without being counted.
      if (lines[i].rfind("SysAllocString(", 0) != 0) continue;
      // An allocation belongs to a selection when the very next call is selectSingleNode. Other
      // strings, such as attribute names, are counted but not recorded.
      if (i + 1 < lines.size() && lines[i + 1].rfind("IXMLDOMNode::selectSingleNode(", 0) == 0) {
        // Stored before the count goes up, so the number equals the allocations that precede this
        // one. A stored 3 lets three pass and makes the fourth fail.
        selectionQueries.push_back(allocations);
      }
      ++allocations;
    }
  }
  // GameTasks, Play, Primary, FileTask (primary), FileTask and URLTask
  // (Tools), Support, Task, FileTask (Manual).
  ASSERT_EQ(selectionQueries.size(), 9u);
  // One run for each selection, each on a new machine, with just that one query failing.
  for (int skip : selectionQueries) {
    standin::ScopedTestMachine machine;
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModule, gdf));
    testing_support::WriteUpgradeEntryFor(testing_support::GuidText(kId), kModule);
    long objects = standin::LiveObjectCount();
    // Set after the module and the upgrade entry are written, since allocations made there would
    // shift the numbering taken from the trace.
    standin::InjectOutOfMemory("SysAllocString", 1, skip);
    EXPECT_EQ(CreateGameTasks(kInstall, kModule), E_OUTOFMEMORY) << "allocation " << skip;
    // Removed before the checks, so that reading back the events and the shortcuts runs without
    // it.
    standin::ClearFaults();
    // Matters most when the query for Play fails: taken for an absent element, it would bring up
    // the missing-tasks message box.
    EXPECT_TRUE(standin::ReadEvents().empty()) << "allocation " << skip;
    // Checks just the last shortcut of the walk, which none of the failures may let through.
    // Earlier ones may rightly exist: when the query for Support fails, Play and Tools are already
    // written.
    EXPECT_EQ(ReadTaskTree(CommonTaskFolder(kId)).count("SupportTasks/0/Manual.lnk"), 0u)
        << "allocation " << skip;
    EXPECT_EQ(standin::ComInitCount(), 0);
    // The walk returns from a different depth for each failing query, and on each of these ways
    // out the nodes it still holds must be released.
    EXPECT_EQ(standin::LiveObjectCount(), objects);
  }
}

}  // namespace
