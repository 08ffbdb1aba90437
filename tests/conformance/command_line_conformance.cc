// CommandLineToArgvW: how a command line splits into arguments.
#include <cstddef>

#include "tests/conformance/command_line_cases.h"
#include "tests/conformance/conformance.h"

#ifndef _WIN32
#include <string>
#include <vector>

#include "standin/process/command_line.h"
#endif

namespace {

// Splits row `index` of the shared table and checks the result against the
// row's arguments, element by element.  Natively the stand-in's splitter,
// which the tool's own arguments go through, must agree as well.
void ExpectSplit(std::size_t index, const command_line_cases::Case& row) {
  const conformance::Row marked("command_line_cases::kSplits", index, row.wine);
  const int row_number = static_cast<int>(index);
  const std::string shown = conformance::Narrow(row.line);
  const int expected = static_cast<int>(command_line_cases::ArgumentCount(row));
#ifndef _WIN32
  const std::vector<std::u16string> split = standin::SplitCommandLine(row.line);
  ok(split == std::vector<std::u16string>(row.argv, row.argv + expected),
     "row %d: [%s] the stand-in's splitter gave %d arguments, [%s] first\n", row_number,
     shown.c_str(), static_cast<int>(split.size()),
     split.empty() ? "" : conformance::Narrow(split[0].c_str()).c_str());
#endif
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(row.line, &count);
  ok(argv != nullptr, "row %d: [%s] gave NULL\n", row_number, shown.c_str());
  if (!argv) return;
  ok(count == expected, "row %d: [%s] gave %d arguments, expected %d\n", row_number, shown.c_str(),
     count, expected);
  for (int i = 0; i < count && i < expected; ++i) {
    ok(conformance::SameText(argv[i], row.argv[i]),
       "row %d: [%s] argument %d is [%s], expected [%s]\n", row_number, shown.c_str(), i,
       conformance::Narrow(argv[i]).c_str(), conformance::Narrow(row.argv[i]).c_str());
  }
  for (int i = expected; i < count; ++i) {
    ok(false, "row %d: [%s] extra argument %d [%s]\n", row_number, shown.c_str(), i,
       conformance::Narrow(argv[i]).c_str());
  }
  ok(count < 0 || argv[count] == nullptr, "row %d: the list is not ended by NULL\n", row_number);
  ok(LocalFree(argv) == nullptr, "row %d: LocalFree failed\n", row_number);
}

}  // namespace

// Every row of the shared table.
CONFORMANCE_TEST(command_line_splits) {
  std::size_t index = 0;
  for (const command_line_cases::Case& row : command_line_cases::kSplits) ExpectSplit(index++, row);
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
