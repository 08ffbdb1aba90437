/*
 * Feeds a table of command lines to ParseArguments and checks the result it returns, the two
 * paths, the remove flag, the usage boxes shown and the release of the argument list. Each case
 * sets the process arguments and fills a new RunOptions with the default paths before the call,
 * because ParseArguments changes only what the command line names. The event list is shared by all
 * cases, so boxes are counted as the difference across one call.
 */
#include "entry/parse_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/process/command_line.h"
#include "standin/process/event_log.h"
#include "standin/testing/test_controls.h"

namespace {

struct Case {
  const char* what;
  std::vector<std::string> arguments;  // after the program name
  ParsedArguments parsed;
  std::string installDirectory;
  std::string modulePath;
  // Checked for stopped runs too: a -remove read before a failing -game or a -? stays set.
  bool removeOnly;
  bool usageShown;
};

const std::string kCurrent = "C:\\Cur";
// Expected whenever no module is named, even after -game: changing the install directory does not
// form the module path again.
const std::string kDefaultModule = "C:\\Cur\\game_gdf.dll";

std::vector<Case> Cases() {
  // These lie on either side of the limit: 259 characters fit with their terminator, while 300 are
  // cut without a failure.
  const std::string dir259(259, 'd');
  const std::string dir300(300, 'e');
  // Order matters, as a module is joined with the directory in force when it is read: after "-game
  // D:\A m.dll -game D:\B" the directory is D:\B but the module is D:\A\m.dll. The element after
  // -game is taken whatever it looks like, so "-game -?" shows no box. A -? ends the walk, so the
  // x.dll after it is never joined.
  return {
      {"no arguments", {}, ParsedArguments::kRun, kCurrent, kDefaultModule, false, false},
      {"-remove", {"-remove"}, ParsedArguments::kRun, kCurrent, kDefaultModule, true, false},
      {"-game alone",
       {"-game", "D:\\G"},
       ParsedArguments::kRun,
       "D:\\G",
       kDefaultModule,
       false,
       false},
      {"-game then module",
       {"-game", "D:\\G", "m.dll"},
       ParsedArguments::kRun,
       "D:\\G",
       "D:\\G\\m.dll",
       false,
       false},
      {"module then -game",
       {"m.dll", "-game", "D:\\G"},
       ParsedArguments::kRun,
       "D:\\G",
       "C:\\Cur\\m.dll",
       false,
       false},
      {"two modules: the second wins",
       {"a.dll", "b.dll"},
       ParsedArguments::kRun,
       kCurrent,
       "C:\\Cur\\b.dll",
       false,
       false},
      {"-game twice, module between",
       {"-game", "D:\\A", "m.dll", "-game", "D:\\B"},
       ParsedArguments::kRun,
       "D:\\B",
       "D:\\A\\m.dll",
       false,
       false},
      {"-game as last element: a failure",
       {"-remove", "-game"},
       ParsedArguments::kNoDirectory,
       kCurrent,
       kDefaultModule,
       true,
       false},
      {"-game alone: a failure",
       {"-game"},
       ParsedArguments::kNoDirectory,
       kCurrent,
       kDefaultModule,
       false,
       false},
      {"-game -? takes -? as the directory",
       {"-game", "-?"},
       ParsedArguments::kRun,
       "-?",
       kDefaultModule,
       false,
       false},
      {"-game -remove takes it as the directory",
       {"-game", "-remove"},
       ParsedArguments::kRun,
       "-remove",
       kDefaultModule,
       false,
       false},
      {"-? after -remove",
       {"-remove", "-?", "x.dll"},
       ParsedArguments::kUsageShown,
       kCurrent,
       kDefaultModule,
       true,
       true},
      {"/? alone", {"/?"}, ParsedArguments::kUsageShown, kCurrent, kDefaultModule, false, true},
      {"capitals and mixed case",
       {"/REMOVE", "-Game", "D:\\G"},
       ParsedArguments::kRun,
       "D:\\G",
       kDefaultModule,
       true,
       false},
      {"words that are not switches",
       {"-removeX", "-gamedir", "-??", "--remove", "-", "/"},
       ParsedArguments::kRun,
       kCurrent,
       kDefaultModule,
       false,
       false},
      {"a switch character is never a module",
       {"-x.dll", "/y.dll"},
       ParsedArguments::kRun,
       kCurrent,
       kDefaultModule,
       false,
       false},
      {"directory ending with a backslash",
       {"-game", "D:\\G\\", "m.dll"},
       ParsedArguments::kRun,
       "D:\\G\\",
       "D:\\G\\m.dll",
       false,
       false},
      {"directory ending with a slash",
       {"-game", "D:/G/"},
       ParsedArguments::kRun,
       "D:/G/",
       kDefaultModule,
       false,
       false},
      {"empty directory: a failure, not relative paths",
       {"-remove", "-game", ""},
       ParsedArguments::kNoDirectory,
       kCurrent,
       kDefaultModule,
       true,
       false},
      {"empty directory, then a module: a failure",
       {"-game", "", "m.dll"},
       ParsedArguments::kNoDirectory,
       kCurrent,
       kDefaultModule,
       false,
       false},
      {"259 characters kept whole",
       {"-game", dir259},
       ParsedArguments::kRun,
       dir259,
       kDefaultModule,
       false,
       false},
      {"300 characters cut to 259",
       {"-game", dir300},
       ParsedArguments::kRun,
       dir300.substr(0, 259),
       kDefaultModule,
       false,
       false},
  };
}

// Counts over all events so far, so a caller needs the count from before its call as well.
std::size_t UsageBoxes() {
  std::size_t count = 0;
  for (const auto& event : standin::ReadEvents()) {
    // The wording is written out instead of taken from the USAGE_MESSAGE macros, so a change to
    // either macro makes the usage cases fail.
    if (event.kind == "MessageBox" && event.caption == "Quorvane" &&
        event.text == "This application is not intended to be used directly.") {
      ++count;
    }
  }
  return count;
}

TEST(ParseArguments, TableOfCommandLines) {
  standin::ScopedTestMachine machine;
  // Taken once, before the first case; a list left unfreed therefore fails its own case and the
  // ones after it.
  long localBlocks = standin::LiveGlobalBlockCount();
  for (const Case& c : Cases()) {
    // ParseArguments skips element 0, so the program name must be there; alone it makes a count of
    // 1, which takes the early return.
    std::vector<std::string> argv = {"quorvane.exe"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of `argv`, so it must be complete before this loop and
    // stay unchanged until the call is over.
    for (std::string& element : argv) pointers.push_back(element.data());
    standin::SetProcessArguments(static_cast<int>(pointers.size()), pointers.data());

    // Zeroed first, because the copies below bring no terminator with them.
    RunOptions options = {};
    std::u16string current = standin::Utf8ToUtf16(kCurrent);
    std::u16string module = standin::Utf8ToUtf16(kDefaultModule);
    std::copy(current.begin(), current.end(), options.installDirectory);
    std::copy(module.begin(), module.end(), options.modulePath);

    std::size_t boxesBefore = UsageBoxes();
    EXPECT_EQ(ParseArguments(&options), c.parsed) << c.what;
    EXPECT_EQ(standin::Utf16ToUtf8(options.installDirectory), c.installDirectory) << c.what;
    EXPECT_EQ(standin::Utf16ToUtf8(options.modulePath), c.modulePath) << c.what;
    EXPECT_EQ(options.removeOnly, c.removeOnly) << c.what;
    EXPECT_EQ(UsageBoxes() - boxesBefore, c.usageShown ? 1u : 0u) << c.what;
    // Checked per case because ParseArguments frees the list separately on each of its return
    // paths.
    EXPECT_EQ(standin::LiveGlobalBlockCount(), localBlocks) << c.what << ": argument list kept";
  }
}

}  // namespace
