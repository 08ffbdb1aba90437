// The game's task shortcuts as shell link files, in a folder tree below the
// common application-data folder for a game registered for all users, below
// the user's local application-data folder for one registered for the
// current user (<Root> below):
//   <Root>\Microsoft\Windows\GameExplorer\{ID}\PlayTasks\<index>\<name>.lnk
//   <Root>\Microsoft\Windows\GameExplorer\{ID}\SupportTasks\<index>\<name>.lnk
// The instance ID is looked up afresh from the module path by every call.
#pragma once

#include <cstddef>

#include "platform/win32.h"

// Whether a task's name can be its shortcut's file name.  Not with a path
// separator (\ or /), which would put the shortcut somewhere else, nor with
// a colon, which on NTFS names a stream of another file (the shortcut would
// be saved out of sight) and is refused where there are no streams.
bool IsTaskShortcutName(const WCHAR* taskName);

// The shortcut's path below the game's task folder, into `path` (`size`
// units): PlayTasks\<index>\<name>.lnk, or SupportTasks\... for a support
// task.  The result of the bounded print (a longer path is cut).
HRESULT TaskShortcutSubpath(const WCHAR* taskName, int index, int supportTask, WCHAR* path,
                            std::size_t size);

// Writes one task's shortcut, creating its folders.  `arguments` may be
// null (no arguments at all); `supportTask` non-zero files it under
// SupportTasks; `setWorkingDirectory` non-zero makes the target's folder the
// working directory; `scope` chooses the root.  S_OK once the save has been
// attempted; the failure of the folder query or of the lookup otherwise;
// E_FAIL when the ID has no text; S_FALSE for a name holding a path
// separator (nothing is created, nothing is looked up), and likewise for a
// colon (IsTaskShortcutName).
HRESULT WriteTaskShortcut(const WCHAR* taskName, const WCHAR* arguments, const WCHAR* targetPath,
                          int index, const WCHAR* modulePath, int supportTask,
                          int setWorkingDirectory, GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);

// Creates one shell link and saves it at `linkPath`.  Initialises COM for
// itself.  The result of the save, or the first failure before it.
HRESULT SaveShellLink(const WCHAR* targetPath, const WCHAR* arguments, const WCHAR* linkPath,
                      int setWorkingDirectory);

// Deletes the game's task folder under the per-user local application-data
// folder and, for all users, under the common one: a removal for the current
// user leaves the folder an installation for all users made.  S_OK once the
// deletions were attempted.
HRESULT RemoveTaskFolders(const WCHAR* modulePath, GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);
