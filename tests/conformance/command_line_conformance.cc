// CommandLineToArgvW: how a command line splits into arguments.
#include <initializer_list>

#include "tests/conformance/conformance.h"

namespace {

// Splits `line` and checks the result against `expected`, element by element.
void ExpectSplit(int line, const WCHAR* commandLine, std::initializer_list<const WCHAR*> expected) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &count);
  ok(argv != nullptr, "line %d: [%s] gave NULL\n", line, conformance::Narrow(commandLine).c_str());
  if (!argv) return;
  ok(count == static_cast<int>(expected.size()), "line %d: [%s] gave %d arguments, expected %d\n",
     line, conformance::Narrow(commandLine).c_str(), count, static_cast<int>(expected.size()));
  int index = 0;
  for (const WCHAR* want : expected) {
    if (index >= count) break;
    ok(conformance::SameText(argv[index], want), "line %d: [%s] argument %d is [%s], expected [%s]\n",
       line, conformance::Narrow(commandLine).c_str(), index, conformance::Narrow(argv[index]).c_str(),
       conformance::Narrow(want).c_str());
    ++index;
  }
  for (; index < count; ++index) {
    ok(false, "line %d: [%s] extra argument %d [%s]\n", line, conformance::Narrow(commandLine).c_str(),
       index, conformance::Narrow(argv[index]).c_str());
  }
  ok(count < 0 || argv[count] == nullptr, "line %d: the list is not ended by NULL\n", line);
  ok(LocalFree(argv) == nullptr, "line %d: LocalFree failed\n", line);
}

#define EXPECT_SPLIT(commandLine, ...) ExpectSplit(__LINE__, commandLine, {__VA_ARGS__})

}  // namespace

CONFORMANCE_TEST(command_line_plain) {
  EXPECT_SPLIT(W("prog"), W("prog"));
  EXPECT_SPLIT(W("prog a b"), W("prog"), W("a"), W("b"));
  EXPECT_SPLIT(W("prog   a    b   "), W("prog"), W("a"), W("b"));
  EXPECT_SPLIT(W("prog\ta\t\tb\t"), W("prog"), W("a"), W("b"));
  EXPECT_SPLIT(W("prog \t "), W("prog"));
  EXPECT_SPLIT(W("prog a\nb\vc"), W("prog"), W("a\nb\vc"));  // only space and tab separate
  EXPECT_SPLIT(W("prog \x00E9t\x00E9 \xD83C\xDFAE"), W("prog"), W("\x00E9t\x00E9"),
               W("\xD83C\xDFAE"));
}

CONFORMANCE_TEST(command_line_quotes) {
  EXPECT_SPLIT(W("prog \"a b\" c"), W("prog"), W("a b"), W("c"));
  EXPECT_SPLIT(W("prog \"a\tb\""), W("prog"), W("a\tb"));
  EXPECT_SPLIT(W("prog a\"b c\"d e"), W("prog"), W("ab cd"), W("e"));
  EXPECT_SPLIT(W("prog \"unterminated arg"), W("prog"), W("unterminated arg"));
  EXPECT_SPLIT(W("prog \"trailing   "), W("prog"), W("trailing   "));
}

CONFORMANCE_TEST(command_line_empty_arguments) {
  EXPECT_SPLIT(W("prog \"\""), W("prog"), W(""));
  EXPECT_SPLIT(W("prog \"\" x"), W("prog"), W(""), W("x"));
  EXPECT_SPLIT(W("prog a \"\" \"\" b"), W("prog"), W("a"), W(""), W(""), W("b"));
  EXPECT_SPLIT(W("prog \""), W("prog"), W(""));
  EXPECT_SPLIT(W("prog a\"\"b"), W("prog"), W("ab"));
}

CONFORMANCE_TEST(command_line_backslashes_before_quote) {
  // 2n backslashes and a quote: n backslashes, and the quote toggles quoting.
  // 2n+1 backslashes and a quote: n backslashes and a literal quote.
  EXPECT_SPLIT(W("prog \\\"a b"), W("prog"), W("\"a"), W("b"));
  EXPECT_SPLIT(W("prog \\\\\"a b\""), W("prog"), W("\\a b"));
  EXPECT_SPLIT(W("prog \\\\\\\"a b"), W("prog"), W("\\\"a"), W("b"));
  EXPECT_SPLIT(W("prog \\\\\\\\\"a b\""), W("prog"), W("\\\\a b"));
  EXPECT_SPLIT(W("prog \"a\\\"b\""), W("prog"), W("a\"b"));
  EXPECT_SPLIT(W("prog \"C:\\dir\\\\\" next"), W("prog"), W("C:\\dir\\"), W("next"));
  EXPECT_SPLIT(W("prog \"C:\\dir\\\" next"), W("prog"), W("C:\\dir\" next"));
  EXPECT_SPLIT(W("prog \"\\\"\""), W("prog"), W("\""));
  EXPECT_SPLIT(W("prog \\\"\""), W("prog"), W("\""));
}

CONFORMANCE_TEST(command_line_backslashes_elsewhere) {
  EXPECT_SPLIT(W("prog C:\\a\\b \\\\server\\share\\ x\\\\"), W("prog"), W("C:\\a\\b"),
               W("\\\\server\\share\\"), W("x\\\\"));
  EXPECT_SPLIT(W("prog \"a\\b\\\\c\""), W("prog"), W("a\\b\\\\c"));
  EXPECT_SPLIT(W("prog \\"), W("prog"), W("\\"));
}

CONFORMANCE_TEST(command_line_doubled_quotes) {
  // Inside quotes, "" gives a literal quote and leaves the quoted run.
  EXPECT_SPLIT(W("prog \"a\"\"b\""), W("prog"), W("a\"b"));
  EXPECT_SPLIT(W("prog \"a\"\"b c\""), W("prog"), W("a\"b"), W("c"));
  EXPECT_SPLIT(W("prog \"\"\"\""), W("prog"), W("\""));
  EXPECT_SPLIT(W("prog \"\"\"a b\"\"\""), W("prog"), W("\"a"), W("b\""));
  EXPECT_SPLIT(W("prog \"\"\"\"\""), W("prog"), W("\""));
  EXPECT_SPLIT(W("prog \"\"\"\"\"\""), W("prog"), W("\"\""));
  EXPECT_SPLIT(W("prog \"\"\"\"\"\"\""), W("prog"), W("\"\""));
  EXPECT_SPLIT(W("prog a\"\"\"b c"), W("prog"), W("a\"b"), W("c"));
  EXPECT_SPLIT(W("prog \"a\\\"\"b c\""), W("prog"), W("a\"b"), W("c"));
}

CONFORMANCE_TEST(command_line_program_name) {
  // The program name ends at the first space or tab, or, when it starts with a
  // quote, at the next quote; backslashes mean nothing in it.
  EXPECT_SPLIT(W("\"C:\\Program Files\\Game\\setup.exe\" /x"), W("C:\\Program Files\\Game\\setup.exe"),
               W("/x"));
  EXPECT_SPLIT(W("C:\\Games\\setup.exe\t/x"), W("C:\\Games\\setup.exe"), W("/x"));
  EXPECT_SPLIT(W("\"C:\\a b\\\" c d"), W("C:\\a b\\"), W("c"), W("d"));
  EXPECT_SPLIT(W("pr\"og a\" b"), W("pr\"og"), W("a b"));
  EXPECT_SPLIT(W("pr\\\"og a"), W("pr\\\"og"), W("a"));
  EXPECT_SPLIT(W("\"prog\"rest x"), W("prog"), W("rest"), W("x"));
  EXPECT_SPLIT(W("\"a b"), W("a b"));
  EXPECT_SPLIT(W("\"\" x"), W(""), W("x"));
  EXPECT_SPLIT(W(" a b"), W(""), W("a"), W("b"));
}

CONFORMANCE_TEST(command_line_edge_calls) {
  // An empty command line gives the program's own path.
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(W(""), &count);
  ok(argv != nullptr && count == 1, "empty line: %p, count %d\n", static_cast<void*>(argv), count);
  if (argv && count == 1) {
    std::string path = conformance::Narrow(argv[0]);
    std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    ok(name.rfind("conformance", 0) == 0 && slash != std::string::npos,
       "empty line gave [%s], not this program's path\n", path.c_str());
  }
  if (argv) LocalFree(argv);

  SetLastError(0);
  argv = CommandLineToArgvW(W("prog a"), nullptr);
  ok(argv == nullptr, "no count: got %p\n", static_cast<void*>(argv));
  ok(GetLastError() == ERROR_INVALID_PARAMETER, "no count: error %u\n",
     static_cast<unsigned>(GetLastError()));

  // The list and its text are one block: the text can be written.
  argv = CommandLineToArgvW(W("prog abc \"d e\""), &count);
  ok(argv && count == 3, "got %d\n", count);
  if (argv && count == 3) {
    argv[1][0] = W('X');
    argv[2][1] = W('_');
    ok(conformance::SameText(argv[1], W("Xbc")) && conformance::SameText(argv[2], W("d_e")),
       "text not writable\n");
  }
  if (argv) LocalFree(argv);
}
