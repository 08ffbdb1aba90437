// What a shell link saved with a target, arguments and a working directory
// reads back as: one row per link.  The stand-in's unit test checks every row
// against its shell link; the conformance program checks every row against the
// platform it runs on (the stand-in, or Wine).
#pragma once

#include "platform/win32.h"

namespace shell_link_cases {

struct Case {
  const WCHAR* target;
  const WCHAR* arguments;         // nullptr: not set; reads back as ""
  const WCHAR* workingDirectory;  // nullptr: not set; reads back as ""
};

inline constexpr Case kRoundTrips[] = {
    {W("C:\\Games\\Bin\\game.exe"), W("-level 3"), W("C:\\Games\\Bin\\")},
    {W("C:\\Games\\Sp\u00E9l\\game.exe"), W("-fullscreen \"x y\""), W("C:\\Games\\Sp\u00E9l\\")},
    {W("C:\\Games\\Bin\\game.exe"), W(""), W("C:\\Games\\Bin\\")},
    {W("C:\\Games\\game.exe"), W(""), nullptr},
    {W(""), nullptr, nullptr},
};

// (A URL as the target is the stand-in's unit test's alone: Wine makes a file
// path of it below the current folder, "Z:\...\http:\example.com\support",
// where the stand-in keeps it as given.)

}  // namespace shell_link_cases
