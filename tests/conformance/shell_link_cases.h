// What a shell link saved with a target, arguments and a working directory
// reads back as: one row per link.  The conformance program checks every row
// against the platform it runs on (the stand-in, or Wine), and natively what
// the saved file itself holds as well.
#pragma once

#include "platform/win32.h"

namespace shell_link_cases {

struct Case {
  const WCHAR* target;
  const WCHAR* arguments;         // nullptr: not set; reads back as ""
  const WCHAR* workingDirectory;  // nullptr: not set; reads back as ""
  const char* wine = nullptr;     // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr Case kRoundTrips[] = {
    {W("C:\\Games\\Bin\\game.exe"), W("-level 3"), W("C:\\Games\\Bin\\")},
    {W("C:\\Games\\Sp\u00E9l\\game.exe"), W("-fullscreen \"x y\""), W("C:\\Games\\Sp\u00E9l\\")},
    {W("C:\\Games\\Bin\\game.exe"), W(""), W("C:\\Games\\Bin\\")},
    {W("C:\\Games\\game.exe"), W(""), nullptr},
    {W(""), nullptr, nullptr},
    // A URL as the target is kept as given.
    {W("http://example.com/support"), nullptr, nullptr,
     "makes a file path of a URL below the current folder, Z:\\...\\http:\\example.com\\support"},
};

}  // namespace shell_link_cases
