// The game's play and support tasks, read from its GDF and handed to the
// task shortcut store one by one.
#pragma once

#include "platform/win32.h"

#define MISSING_TASKS_MESSAGE_TEXT                                                             \
  W("The game task information is missing! Please check your GDF file and reinstall the game " \
    "again!")
#define MISSING_TASKS_MESSAGE_CAPTION W("Quorvane")

// Walks the primary play task and the play tasks that follow it, then the
// support tasks.  E_FAIL when the GDF cannot be loaded; S_FALSE after the
// missing-tasks message box when there is no Play element; E_OUTOFMEMORY
// when a selection or a task ran out of memory (the walk stops there);
// otherwise the result of the last task handed on (S_OK when none was).
// Initialises COM for itself.
HRESULT CreateGameTasks(const WCHAR* installDirectory, const WCHAR* modulePath);

// Reads one task element and writes its shortcut.  S_FALSE for a base
// folder that is not in the known-folder table (no shortcut); the status of
// the index attribute when the task has neither a file nor a URL task.
HRESULT CreateTaskFromNode(const WCHAR* installDirectory, IXMLDOMNode* taskNode,
                           const WCHAR* modulePath, bool isPrimary, bool isSupport);

// The special folder (CSIDL) that a known-folder GUID text stands for.  The
// text must equal a row of the table, its hexadecimal letters in either
// case, braces and hyphens as written.  S_OK with *csidl set; S_FALSE for
// any other text (*csidl untouched).
HRESULT KnownFolderToCsidl(const WCHAR* knownFolderId, int* csidl);
