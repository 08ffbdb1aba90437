// Names Windows refuses for files and folders, the devices, and names that
// only look like them, as every function that creates or opens a file by its
// path sees them; and how a module's path is taken, "\\?\" paths included.
// The conformance program checks every row against the platform it runs on
// (the stand-in, or Wine), and natively against the stand-in's own path
// resolution as well.
#pragma once

#include <string>

#include "platform/win32.h"

namespace file_names_cases {

enum class Kind {
  kRefused,  // a character no name may hold: ERROR_INVALID_NAME
  kDevice,   // a device, with any extension, as the final name
  kTaken,    // a name like any other
};

struct Case {
  const WCHAR* name;
  Kind kind;
  const char* wine = nullptr;     // why Wine gets the row wrong; nullptr: it does not
  bool skippedUnderWine = false;  // Wine cannot run the row at all (it would hang)
};

inline constexpr const char* kWineOpensThePort =
    "opens the port itself, and a link saved there leaves its menu builder waiting for it";

inline constexpr const char* kWineTakesTheColon =
    "makes a file whose name holds the colon (where NTFS names a stream of the file before it "
    "and a volume without streams refuses the name), and cannot delete it again";

inline constexpr Case kNames[] = {
    {W("a<b"), Kind::kRefused},
    {W("a>b"), Kind::kRefused},
    {W("a|b"), Kind::kRefused},
    {W("a?b"), Kind::kRefused},
    {W("a*b"), Kind::kRefused},
    {W("a\"b"), Kind::kRefused},
    {W("a\x01") W("b"), Kind::kRefused},
    {W("a\x02"), Kind::kRefused},
    {W("a\x1f") W("b"), Kind::kRefused},
    // Reserved by Windows: on NTFS a stream of the file before it, refused
    // where there are none (the simulated drives keep none).
    {W("a:b"), Kind::kRefused, kWineTakesTheColon, true},
    {W("Part 2: Return"), Kind::kRefused, kWineTakesTheColon, true},

    {W("CON"), Kind::kDevice},
    {W("NUL"), Kind::kDevice},
    {W("nul.txt"), Kind::kDevice},
    {W("NUL.lnk"), Kind::kDevice},
    {W("nul.lnk"), Kind::kDevice},
    {W("CONIN$"), Kind::kDevice},
    {W("conin$"), Kind::kDevice},
    {W("conout$"), Kind::kDevice},
    {W("CONOUT$.lnk"), Kind::kDevice},
    {W("CON .txt"), Kind::kDevice},
    {W("con.a.b"), Kind::kDevice},
    // The serial and parallel ports, COM1-9 and LPT1-9, are devices too.
    {W("com1.x.y"), Kind::kDevice, kWineOpensThePort, true},
    {W("Com3.txt"), Kind::kDevice, kWineOpensThePort, true},
    {W("LPT9"), Kind::kDevice, kWineOpensThePort, true},

    // Spaces, dots, letters of any script, and names that only look like a
    // device are names like any other; so is what tasks are called.
    {W("Play windowed"), Kind::kTaken},
    {W("v1.2 Spi\u00E9l \u20AC"), Kind::kTaken},
    {W("COM0"), Kind::kTaken},
    {W("CLOCK$"), Kind::kTaken},
    {W("console"), Kind::kTaken},
    {W("a\x7f") W("b"), Kind::kTaken},
};

using Text = std::basic_string<WCHAR>;

// A module's path written in one form.  In `form`, "%F" stands for the
// module's folder, "%f" for the same with "/" for every "\", "%L" for the
// same in small letters, "%N" for the module's file name and "%U" for that
// name in capitals.
struct ModulePathCase {
  const WCHAR* form;
  bool loads;                        // whether LoadLibraryExW as a data file finds the module, and
                                     // whether the Games Explorer's VerifyAccess reads it
  const char* wine = nullptr;        // why Wine's LoadLibraryExW gets the row wrong
  const char* wineAccess = nullptr;  // why Wine's VerifyAccess gets the row wrong
};

inline constexpr const char* kWineGrantsAccess = "grants access to any module without reading it";

// A "\\?\" path is taken as written: no ".." worked out, no trailing dot
// dropped, the slash no separator; any other path is made full first.
// Letter case never matters.
inline constexpr ModulePathCase kModulePaths[] = {
    {W("%F\\%N"), true},
    {W("%L\\%U"), true},
    {W("%f/%N"), true},
    {W("%F\\x\\..\\%N. "), true},
    {W("\\\\?\\%F\\%N"), true},
    {W("\\\\?\\%L\\%U"), true},
    {W("\\\\?\\%F\\x\\..\\%N"), false, nullptr, kWineGrantsAccess},
    {W("\\\\?\\%f/%N"), false, nullptr, kWineGrantsAccess},
    {W("\\\\?\\%F\\%N."), false, nullptr, kWineGrantsAccess},
    {W("%F\\%N?"), false, nullptr, kWineGrantsAccess},
};

// The path `form` gives for the module `name` in `folder`.
inline Text ModulePath(const WCHAR* form, const Text& folder, const Text& name) {
  Text path;
  for (const WCHAR* p = form; *p; ++p) {
    if (*p != W('%') || !p[1]) {
      path += *p;
      continue;
    }
    ++p;
    if (*p == W('F')) {
      path += folder;
    } else if (*p == W('f')) {
      for (WCHAR unit : folder) path += unit == W('\\') ? W('/') : unit;
    } else if (*p == W('L')) {
      for (WCHAR unit : folder)
        path += unit >= W('A') && unit <= W('Z') ? WCHAR(unit + 0x20) : unit;
    } else if (*p == W('N')) {
      path += name;
    } else if (*p == W('U')) {
      for (WCHAR unit : name) path += unit >= W('a') && unit <= W('z') ? WCHAR(unit - 0x20) : unit;
    } else {
      path += W('%');
      path += *p;
    }
  }
  return path;
}

}  // namespace file_names_cases
