// A small harness for conformance tests: each check states one behaviour of
// the platform, and the same program runs natively against the stand-in and
// as a Windows program under Wine.
//
//   CONFORMANCE_TEST(command_line_quotes) {
//     ok(count == 2, "got %d\n", count);
//   }
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32.h"

namespace conformance {

using TestFunction = void (*)();

struct Registrar {
  Registrar(const char* name, TestFunction function);
};

// Records one check; prints the message (printf format) when it fails.  In a
// todo row (below) a failure is printed as a todo and does not fail the run.
void Check(bool condition, const char* file, int line, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 4, 5)))
#endif
    ;

// Whether the program runs under Wine (the Windows program finds Wine's
// ntdll); never true natively.
bool UnderWine();

// The major version of the Wine the program runs under (8, 10, ...); 0 when
// not under Wine.
int WineMajorVersion();

// Whether the program runs as a 32-bit process on 64-bit Windows (WOW64):
// IsWow64Process on Windows; natively, the simulated machine's setting
// (quorvane-machine init --wow64).
bool Wow64();

// One row of a shared table of cases: the checks made while the object lives
// belong to it, and the program reports per table how many rows ran.
//
// `wine` marks a row Wine gets wrong, with the reason (nullptr: Wine gets it
// right).  Natively, and on Windows, a marked row is checked like any other.
// Under Wine it is a todo: its failures are reported as todo and do not fail
// the run, and a marked row that passes fails it ("succeeded inside a todo
// row"), so that no mark outlives the difference it stands for.
//
// `skippedUnderWine` is for the rare marked row Wine cannot even run (it
// would hang): under Wine its checks are not made, and it is counted as
// skipped; elsewhere it is checked like any other.
class Row {
 public:
  Row(const char* table, std::size_t index, const char* wine, bool skippedUnderWine = false);
  ~Row();
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  // Whether the row's checks are to be made in this run.
  bool runs() const { return !skipped_; }

 private:
  const char* wine_;
  bool skipped_;
  bool todo_;
  int todoBefore_;  // todo checks before the row
};

// UTF-8 text of a wide string, for messages; "(null)" for a null pointer.
std::string Narrow(const WCHAR* text);
std::string Narrow(const WCHAR* text, std::size_t length);

// Compares two wide strings (null equals only null).
bool SameText(const WCHAR* a, const WCHAR* b);

// The Windows path of the folder with the test's data files (argument 1 of
// the program), and a file in it.
const WCHAR* DataFolder();
void DataFile(const WCHAR* name, WCHAR* path, std::size_t size);

using WideString = std::basic_string<WCHAR>;

// The path of a file in the data folder, as a string.
WideString DataPath(const WCHAR* name);

// The same for a file this program writes there: the native and the Windows
// program may run at once on one data folder, so what each writes carries a
// name of its own ("native-NAME", "windows-NAME").
WideString OwnDataPath(const WCHAR* name);

// The bytes of a file in the data folder; empty when it cannot be read.
std::string ReadDataFile(const WCHAR* name);

// Makes a folder (a full Windows path, created when missing) the current
// folder for as long as the object lives; the folder before comes back after.
class CurrentFolder {
 public:
  explicit CurrentFolder(const WCHAR* path);
  ~CurrentFolder();
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

  bool entered() const { return entered_; }

 private:
  WideString previous_;
  bool entered_ = false;
};

}  // namespace conformance

#define ok(condition, ...) ::conformance::Check((condition), __FILE__, __LINE__, __VA_ARGS__)

#define CONFORMANCE_TEST(name)                                                       \
  static void conformance_##name();                                                  \
  static const ::conformance::Registrar registrar_##name(#name, conformance_##name); \
  static void conformance_##name()
