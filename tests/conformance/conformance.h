// A small harness for conformance tests: each check states one behaviour of
// the platform, and the same program runs natively against the stand-in and
// as a Windows program under Wine.
//
//   CONFORMANCE_TEST(command_line_quotes) {
//     ok(count == 2, "got %d\n", count);
//   }
#pragma once

#include <string>

#include "platform/win32.h"

namespace conformance {

using TestFunction = void (*)();

struct Registrar {
  Registrar(const char* name, TestFunction function);
};

// Records one check; prints the message (printf format) when it fails.
void Check(bool condition, const char* file, int line, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 4, 5)))
#endif
    ;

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

#define CONFORMANCE_TEST(name)                                                 \
  static void conformance_##name();                                            \
  static const ::conformance::Registrar registrar_##name(#name, conformance_##name); \
  static void conformance_##name()
