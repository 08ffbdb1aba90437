// How GetFullPathNameW makes a path full: one row per path, with the full
// path and the final component Windows gives for it, run from kCurrentFolder.
// The conformance program checks every row against the platform it runs on
// (the stand-in, or Wine).
#pragma once

#include "platform/win32.h"

namespace full_path_cases {

// The current folder every row is made full from.
inline constexpr const WCHAR* kCurrentFolder = W("C:\\Conformance\\Bin");

struct Case {
  const WCHAR* path;
  const WCHAR* full;
  const WCHAR* filePart;       // nullptr: no final component
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr Case kFullPaths[] = {
    // Relative to the current folder and drive.
    {W("game.exe"), W("C:\\Conformance\\Bin\\game.exe"), W("game.exe")},
    {W("."), W("C:\\Conformance\\Bin"), W("Bin")},
    {W(".."), W("C:\\Conformance"), W("Conformance")},
    {W("..\\..\\..\\..\\x"), W("C:\\x"), W("x")},
    {W("sub/dir\\file.txt"), W("C:\\Conformance\\Bin\\sub\\dir\\file.txt"), W("file.txt")},
    {W("sub/dir\\"), W("C:\\Conformance\\Bin\\sub\\dir\\"), nullptr},
    {W("sub\\"), W("C:\\Conformance\\Bin\\sub\\"), nullptr},
    {W(".\\"), W("C:\\Conformance\\Bin\\"), nullptr},
    {W(".\\x\\..\\y"), W("C:\\Conformance\\Bin\\y"), W("y")},

    // Absolute paths: separators and dots worked out.
    {W("C:\\Games\\Bin\\game.exe"), W("C:\\Games\\Bin\\game.exe"), W("game.exe")},
    {W("C:/Games/Bin/game.exe"), W("C:\\Games\\Bin\\game.exe"), W("game.exe")},
    {W("c:\\x"), W("c:\\x"), W("x")},
    {W("C:\\Games\\"), W("C:\\Games\\"), nullptr},
    {W("C:\\a\\\\b//c"), W("C:\\a\\b\\c"), W("c")},
    {W("C:\\a\\.\\b\\."), W("C:\\a\\b"), W("b")},
    {W("C:\\a\\b\\.."), W("C:\\a"), W("a")},
    {W("C:\\a\\b\\..\\"), W("C:\\a\\"), nullptr},
    {W("C:\\a\\.."), W("C:\\"), nullptr},
    {W("C:\\..\\.."), W("C:\\"), nullptr},
    {W("C:\\..\\..\\x"), W("C:\\x"), W("x")},

    // A name before a separator loses one trailing dot; the final name loses
    // all its trailing dots and spaces.
    {W("C:\\a.\\b. "), W("C:\\a\\b"), W("b")},
    {W("C:\\a\\b..\\c"), W("C:\\a\\b.\\c"), W("c")},
    {W("C:\\a\\b\\...\\c"), W("C:\\a\\b\\..\\c"), W("c")},
    {W("C:\\a\\..."), W("C:\\a\\"), nullptr},
    {W("C:\\a\\ b"), W("C:\\a\\ b"), W(" b")},

    // Drive-relative and rooted paths.
    {W("C:foo"), W("C:\\Conformance\\Bin\\foo"), W("foo")},
    {W("c:foo"), W("C:\\Conformance\\Bin\\foo"), W("foo")},
    {W("D:foo"), W("D:\\foo"), W("foo")},
    {W("D:"), W("D:\\"), nullptr},
    {W("Q:foo"), W("Q:\\foo"), W("foo")},
    {W("Q:"), W("Q:\\"), nullptr},
    {W("\\foo"), W("C:\\foo"), W("foo")},
    // A lone "/" is the current drive's root, as Windows documents rooted
    // paths.
    {W("/"), W("C:\\"), nullptr,
     "takes a path that starts with \"/\" for a path of its host, Z:\\"},

    // Network paths keep their share.
    {W("\\\\server\\share\\a\\..\\..\\b"), W("\\\\server\\share\\b"), W("b")},
    {W("//server/share/x"), W("\\\\server\\share\\x"), W("x")},
    {W("\\\\server\\share"), W("\\\\server\\share"), W("share")},
    {W("\\\\server\\share\\.."), W("\\\\server\\share\\"), nullptr},
    {W("\\\\server"), W("\\\\server"), nullptr},

    // Devices.
    {W("C:\\x\\con.txt"), W("\\\\.\\con"), nullptr},
    {W("NUL"), W("\\\\.\\NUL"), nullptr},
    {W("C:\\x\\com1"), W("\\\\.\\com1"), nullptr},
    {W("C:\\x\\conx"), W("C:\\x\\conx"), W("conx")},

    // Names of any script.
    {W("C:\\Sp\u00E9l\\g.exe"), W("C:\\Sp\u00E9l\\g.exe"), W("g.exe")},
    {W("C:\\Sp\u00E9l\\\xD83C\xDFAE.exe"), W("C:\\Sp\u00E9l\\\xD83C\xDFAE.exe"),
     W("\xD83C\xDFAE.exe")},
};

// The path the size rows ask for: 21 units.
inline constexpr const WCHAR* kSizedPath = W("C:\\Games\\Bin\\game.exe");

struct SizeCase {
  DWORD size;                  // units offered; 0 with no buffer at all
  DWORD returned;              // what the call returns
  bool written;                // whether the buffer receives the path
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

// A buffer too small gets the size needed with the terminator and is left
// alone; one large enough gets the path and its length without it.
inline constexpr SizeCase kSizes[] = {
    {0, 22, false},
    {21, 22, false},
    {22, 21, true},
    {32, 21, true},
};

struct FailureCase {
  const WCHAR* path;
  DWORD error;                 // GetLastError() after the call returns 0
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

// Paths that have no full path.
inline constexpr FailureCase kFailures[] = {
    {W(""), ERROR_INVALID_NAME, "returns the 0 but leaves the last error as it was"},
    {nullptr, ERROR_INVALID_PARAMETER, "returns the 0 but leaves the last error as it was"},
};

}  // namespace full_path_cases
