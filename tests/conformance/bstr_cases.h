// How SysAllocString and SysAllocStringLen make a BSTR: one row per text, with
// the length Windows gives it.  The conformance program checks every row
// against the platform it runs on (the stand-in, or Wine).
#pragma once

#include "platform/win32.h"

namespace bstr_cases {

struct Case {
  const WCHAR* text;
  int count;                   // units given to SysAllocStringLen; -1: SysAllocString
  bool allocated;              // whether a BSTR comes back
  UINT length;                 // SysStringLen; the byte length is twice that
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr Case kStrings[] = {
    {W("GameExplorer"), -1, true, 12},
    {W("Quorvane"), -1, true, 8},
    {W(""), -1, true, 0},  // an empty string is a string
    {nullptr, -1, false, 0},
    // An embedded terminator is part of a counted string.
    {W("ab\0cd"), 5, true, 5},
    {W("a\0b"), 3, true, 3},
};

// The BSTR a row makes.
inline BSTR Make(const Case& row) {
  return row.count < 0 ? SysAllocString(row.text)
                       : SysAllocStringLen(row.text, static_cast<UINT>(row.count));
}

}  // namespace bstr_cases
