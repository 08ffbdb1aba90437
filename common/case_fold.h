// Comparing names without regard to letter case, as Windows compares file
// names: one UTF-16 unit at a time, each folded to its capital letter, no
// linguistic rules (the same on every target and in every locale).  The one
// table of the tree: the stand-in compares registry, resource and path names
// by it too (standin/base/unicode.h), through the library case_folding.
#pragma once

#include "platform/win32.h"

// The capital letter of `unit` (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and Cyrillic Supplement); any other unit is its own capital.
WCHAR FoldCaseUnit(WCHAR unit);
