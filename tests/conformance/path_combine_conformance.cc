// PathCombineW: joining a folder and a file name, then removing "." and ".."
// components, within MAX_PATH units.
#include <cstddef>
#include <string>

#include "tests/conformance/conformance.h"
#include "tests/conformance/path_combine_cases.h"

namespace {

// The text in `destination`, up to its terminator or its end when it has
// none (a call that leaves it unterminated is a failure, not a crash).
std::string Shown(const WCHAR* destination) {
  std::size_t length = 0;
  while (length < MAX_PATH && destination[length]) ++length;
  return conformance::Narrow(destination, length);
}

// Joins one row of table `table` and checks the result against the row's.
void ExpectCombine(const char* table, std::size_t index, const path_combine_cases::Case& c) {
  const bool unsteady = c.unsteadyUnderWine && conformance::UnderWine();
  const conformance::Row marked(table, index, unsteady ? c.unsteadyUnderWine : c.wine, unsteady);
  if (!marked.runs()) return;
  const char* const group = table;
  const int row = static_cast<int>(index);
  WCHAR destination[MAX_PATH];
  for (WCHAR& unit : destination) unit = W('#');
  LPWSTR result = PathCombineW(destination, c.directory, c.file);
  if (c.expected) {
    ok(result == destination, "%s row %d: [%s] + [%s] failed\n", group, row,
       conformance::Narrow(c.directory).c_str(), conformance::Narrow(c.file).c_str());
    if (result == destination) {
      ok(conformance::SameText(destination, c.expected),
         "%s row %d: [%s] + [%s] gave [%s], expected [%s]\n", group, row,
         conformance::Narrow(c.directory).c_str(), conformance::Narrow(c.file).c_str(),
         Shown(destination).c_str(), conformance::Narrow(c.expected).c_str());
    }
  } else {
    ok(result == nullptr, "%s row %d: [%s] + [%s] gave [%s], expected NULL\n", group, row,
       conformance::Narrow(c.directory).c_str(), conformance::Narrow(c.file).c_str(),
       result ? Shown(destination).c_str() : "");
    ok(destination[0] == 0, "%s row %d: destination not emptied: [%s]\n", group, row,
       conformance::Narrow(destination, 8).c_str());
  }
}

template <typename Rows>
void ExpectAll(const char* table, const Rows& rows) {
  std::size_t index = 0;
  for (const path_combine_cases::Case& c : rows) ExpectCombine(table, index++, c);
}

}  // namespace

// Every row of the shared tables.
CONFORMANCE_TEST(path_combine_join) {
  ExpectAll("path_combine_cases::kJoins", path_combine_cases::kJoins);
}

CONFORMANCE_TEST(path_combine_absolute_file) {
  ExpectAll("path_combine_cases::kAbsoluteFiles", path_combine_cases::kAbsoluteFiles);
}

CONFORMANCE_TEST(path_combine_dots) {
  ExpectAll("path_combine_cases::kDots", path_combine_cases::kDots);
}

CONFORMANCE_TEST(path_combine_empty_and_null) {
  ExpectAll("path_combine_cases::kEmptyAndNull", path_combine_cases::kEmptyAndNull);
  ok(PathCombineW(nullptr, W("C:\\a"), W("b")) == nullptr, "NULL destination\n");
}

CONFORMANCE_TEST(path_combine_too_long) {
  ExpectAll("path_combine_cases::TooLong", path_combine_cases::TooLong());
}
