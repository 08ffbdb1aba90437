// Test helpers for the task shortcuts: registering a game through an
// upgrade entry, and reading back every shortcut below a game task folder.
#pragma once

#include <map>
#include <string>

#include "platform/win32.h"

namespace testing_support {

// Writes an upgrade entry named `entryName` under the machine upgrade key
// for `modulePath`, as the upgrade registry route does.
void WriteUpgradeEntryFor(const std::u16string& entryName, const std::u16string& modulePath);

// The braced text of `guid`.
std::u16string GuidText(const GUID& guid);

// Every file below the Windows folder `folder`, by its path relative to it
// ("PlayTasks/0/Play.lnk"), each described as
// "target | arguments | working directory" with "-" for a part the link does
// not have, or "(not a shell link)".  Empty when the folder does not exist.
std::map<std::string, std::string> ReadTaskTree(const std::u16string& folder);

// The machine's folder of game task folders below the special folder
// `csidl` (CSIDL_COMMON_APPDATA or CSIDL_LOCAL_APPDATA) as its edition lays
// it out: C:\ProgramData\Microsoft\Windows\GameExplorer, on XP
// C:\Documents and Settings\All Users\Application Data\...
std::u16string GameTaskRoot(int csidl = CSIDL_COMMON_APPDATA);

// The common game task folder of `guid`: GameTaskRoot()\{ID}.
std::u16string CommonTaskFolder(const GUID& guid);

// True when the Windows path names an existing file or folder.
bool Exists(const std::u16string& windowsPath);

}  // namespace testing_support
