// From a module path to the instance ID under which its game is registered:
// WMI's games namespace first, then the per-user upgrade key, then the
// machine upgrade key.
#pragma once

#include <cstddef>

#include "platform/win32.h"

constexpr std::size_t kEscapedPathSize = 2048;
constexpr std::size_t kQueryTextSize = 1024;

// S_OK when a registration was found: *instanceId holds its ID, or all
// zeros when the ID's text cannot be read.  E_FAIL when none was found
// (*instanceId unchanged); E_INVALIDARG for a missing argument.
HRESULT FindGameInstanceId(const WCHAR* modulePath, GUID* instanceId);

// Searches the subkeys of one open upgrade key for an entry whose
// "GDFBinaryPath" names `modulePath` (letter case aside, as Windows compares
// file names) and whose name reads as an ID; the first such entry fills
// *instanceId from its name.  Entries named otherwise are passed over.
bool ScanUpgradeKey(HKEY key, const WCHAR* modulePath, GUID* instanceId);

// The module path as a WQL string literal's content: each backslash doubled,
// nothing else changed.  `escaped` holds kEscapedPathSize units.
void EscapeModulePathForQuery(const WCHAR* modulePath, WCHAR* escaped);
