/*
 * Checks quoting and splitting with fixed cases, with seeded random vectors that must survive the
 * round trip, and through CommandLineToArgvW itself. SplitWithWindowsCall makes that last call,
 * checks the null that ends the list and frees the block. The tests share the process's kept
 * arguments, so the one on the default has to run before the one that calls SetProcessArguments.
 */
#include "standin/process/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/testing/test_controls.h"

namespace standin {
namespace {

using Argv = std::vector<std::u16string>;

// CommandLineToArgvW's answer as a vector; the block is freed.
Argv SplitWithWindowsCall(const std::u16string& line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  EXPECT_NE(argv, nullptr) << Utf16ToUtf8(line);
  if (!argv) return {};
  Argv out;
  for (int i = 0; i < count; ++i) out.emplace_back(argv[i]);
  EXPECT_EQ(argv[count], nullptr);
  EXPECT_EQ(LocalFree(argv), nullptr);
  return out;
}

// Must run before anything sets the arguments.
TEST(CommandLine, DefaultsToTheToolsName) {
  EXPECT_EQ(WideView(GetCommandLineW()), u"quorvane");
  EXPECT_EQ(ProcessArguments(), Argv{u"quorvane"});
}

TEST(CommandLine, BuildsWhatSplitsBack) {
  struct Case {
    Argv argv;
    std::u16string line;
  };
  const Case cases[] = {
      {{u"quorvane", u"/install", u"C:\\Games\\x.dll"}, u"quorvane /install C:\\Games\\x.dll"},
      {{u"C:\\Program Files\\q.exe", u"a b"}, u"\"C:\\Program Files\\q.exe\" \"a b\""},
      {{u"q", u""}, u"q \"\""},
      {{u"q", u"dir\\"}, u"q dir\\"},
      {{u"q", u"dir\\ x\\"}, u"q \"dir\\ x\\\\\""},
      {{u"q", u"say \"hi\""}, u"q \"say \\\"hi\\\"\""},
      {{u"q", u"\\\""}, u"q \"\\\\\\\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildCommandLine(c.argv), c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.argv);
  }
  EXPECT_EQ(BuildCommandLine({}), u"");
}

TEST(CommandLine, ProgramNamesWithQuotes) {
  // Written bare when it can be; otherwise the quotes go, as no Windows file
  // name holds one.
  EXPECT_EQ(SplitCommandLine(BuildCommandLine({u"pro\"g", u"x"})), (Argv{u"pro\"g", u"x"}));
  EXPECT_EQ(SplitCommandLine(BuildCommandLine({u"my \"prog\"", u"x"})), (Argv{u"my prog", u"x"}));
  // There is no blank here, but a leading quote would be read as the start of the quoted form, so
  // it is dropped as well.
  EXPECT_EQ(SplitCommandLine(BuildCommandLine({u"\"q", u"x"})), (Argv{u"q", u"x"}));
  // Erasing the lone quote leaves an empty name, written as "" so that x stays element 1.
  EXPECT_EQ(SplitCommandLine(BuildCommandLine({u"\"", u"x"})), (Argv{u"", u"x"}));
  EXPECT_EQ(SplitCommandLine(BuildCommandLine({u"", u"x"})), (Argv{u"", u"x"}));
}

TEST(CommandLine, AnyArgvRoundTrips) {
  // The fixed seed gives the same vectors in each run, so a failure can be repeated.
  std::mt19937 random(4242);
  // The last piece is a lone low surrogate: splitting works on UTF-16 units and must pass it
  // through even though it is not valid text.
  const std::u16string pieces[] = {u"a",    u"Z",      u" ",          u"\t", u"\"", u"\\",
                                   u"\\\\", u"\u00E9", u"\U0001F3AE", u"/",  u"-",  u"\xDCFF"};
  // Holds no double quote, because BuildCommandLine may drop it from a name and the round trip
  // would not be exact.
  const std::u16string namePieces[] = {u"q", u"\\", u" ", u"\t", u".", u"\u00E9", u"\U0001F3AE"};
  for (int round = 0; round < 3000; ++round) {
    Argv argv;
    std::u16string name;
    // May run zero times. An empty name is written as "", so the line itself is never empty and
    // CommandLineToArgvW does not put the program's path in its place.
    for (int i = random() % 6; i > 0; --i) name += namePieces[random() % std::size(namePieces)];
    argv.push_back(name);
    for (int n = random() % 6; n > 0; --n) {
      std::u16string argument;
      for (int i = random() % 7; i > 0; --i) argument += pieces[random() % std::size(pieces)];
      argv.push_back(argument);
    }
    const std::u16string line = BuildCommandLine(argv);
    ASSERT_EQ(SplitCommandLine(line), argv) << Utf16ToUtf8(line);
    if (round % 10 == 0) {
      ASSERT_EQ(SplitWithWindowsCall(line), argv) << Utf16ToUtf8(line);
    }
  }
}

TEST(CommandLine, ProcessArgumentsComeBackExactly) {
  char program[] = "/opt/My Games/quorvane";
  char plain[] = "/install";
  char spaced[] = "C:\\Program Files\\Game\\game.dll";
  // Two backslashes before a quote, which the line has to carry as five, and a blank at the very
  // end.
  char tricky[] = "say \"hi\" \\\\\" \t";
  char bytes[] = "caf\xC3\xA9 \xFF\xFE";  // not all of it UTF-8
  char empty[] = "";
  char* argv[] = {program, plain, spaced, tricky, bytes, empty};
  SetProcessArguments(6, argv);

  const Argv split = SplitWithWindowsCall(WideView(GetCommandLineW()).data());
  ASSERT_EQ(split.size(), 6u);
  // Compared as bytes: 0xFF and 0xFE cannot occur in UTF-8, yet the conversion to UTF-16 and back
  // has to return them unchanged.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Utf16ToUtf8(split[i]), argv[i]) << i;
  EXPECT_EQ(ProcessArguments(), split);
}

TEST(CommandLine, EmptyLineGivesTheProgramsPath) {
  ScopedTestMachine machine;
  char self[4096];
  // readlink writes no terminator, so one byte is held back for it.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = 0;
  EXPECT_EQ(SplitWithWindowsCall(u""), Argv{HostToWindowsPath(self)});

  int count = -1;
  // A null line is handled like an empty one.
  LPWSTR* argv = CommandLineToArgvW(nullptr, &count);
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(WideView(argv[0]), HostToWindowsPath(self));
  LocalFree(argv);
}

TEST(CommandLine, FailuresOfTheWindowsCall) {
  ScopedTestMachine machine;
  SetLastError(0);
  EXPECT_EQ(CommandLineToArgvW(u"a b", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  const long blocks = LiveGlobalBlockCount();
  // 7 is a marker: the failing calls below must leave the count untouched.
  int count = 7;
  // Fails the allocation of the block inside the call, not the call's own fault site.
  InjectOutOfMemory("LocalAlloc");
  EXPECT_EQ(CommandLineToArgvW(u"a b", &count), nullptr);
  EXPECT_EQ(count, 7);

  // The call's one way to fail is to run out of memory.
  InjectOutOfMemory("CommandLineToArgvW");
  // Cleared so that the check below cannot pass on a code left by an earlier call.
  SetLastError(0);
  EXPECT_EQ(CommandLineToArgvW(u"a b", &count), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // E_FAIL carries no Win32 code, so the call falls back to its default, ERROR_NOT_ENOUGH_MEMORY.
  InjectFault("CommandLineToArgvW", E_FAIL);
  SetLastError(0);
  EXPECT_EQ(CommandLineToArgvW(u"a b", &count), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(LiveGlobalBlockCount(), blocks);

  // The list is one block: freeing it leaves nothing behind.
  LPWSTR* argv = CommandLineToArgvW(u"a b c", &count);
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(LiveGlobalBlockCount(), blocks + 1);
  LocalFree(argv);
  EXPECT_EQ(LiveGlobalBlockCount(), blocks);
}

}  // namespace
}  // namespace standin
