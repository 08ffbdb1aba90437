// The game's play and support tasks, read from its GDF and handed to the
// task shortcut store one by one.
#pragma once

#include <span>

#include "common/path_buffer.h"
#include "gdf/gdf_attribute.h"
#include "platform/win32.h"

#define MISSING_TASKS_MESSAGE_TEXT                                                             \
  W("The game task information is missing! Please check your GDF file and reinstall the game " \
    "again!")
#define MISSING_TASKS_MESSAGE_CAPTION W("Quorvane")

// Where a GDF's tasks are: Play and Support below it.
#define GAME_TASKS_PATH W("//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks")

// Walks the primary play task and the play tasks that follow it, then the
// support tasks.  E_FAIL when the GDF cannot be loaded; S_OK without any
// task when there is no GameTasks element (it is optional: the game's
// installer makes its shortcuts); S_FALSE after the missing-tasks message
// box when GameTasks has no Play element; E_OUTOFMEMORY when a selection or
// a task ran out of memory (the walk stops there); otherwise the result of
// the last task handed on (S_OK when none was).  Initialises COM for itself.
// `scope` chooses the task folder's root (task_shortcut_store.h).
HRESULT CreateGameTasks(const WCHAR* installDirectory, const WCHAR* modulePath,
                        GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);

// What the walk found of the tasks' elements.
enum class GameTasksShape {
  kNoGameTasks,  // no GameTasks element: no task, nothing missing
  kNoPlay,       // GameTasks without Play: no task, support tasks included
  kWalked,       // the tasks were walked (none when Play has no Primary)
};

// The tool's one walk over a GDF's task elements, for the task shortcuts and
// for any tool that reports what the shortcuts will be.
class GameTaskVisitor {
 public:
  virtual ~GameTaskVisitor() = default;
  // Where the walk starts below `parent` (Play, or Support): `first` is its
  // Primary, or its first Task; null when it has none (nothing is visited).
  virtual void Start(IXMLDOMNode* parent, IXMLDOMNode* first, bool isSupport) {
    (void)parent;
    (void)first;
    (void)isSupport;
  }
  // One node handed on, in the walk's order.  A failure of the primary task
  // ends the walk; E_OUTOFMEMORY from any ends it; a failure of the last
  // play task keeps the support tasks from being walked.
  virtual HRESULT Visit(IXMLDOMNode* task, bool isPrimary, bool isSupport) = 0;
};

// Walks the tasks below the document node `root` as CreateGameTasks does,
// and says in `*shape` what it found.  The result of the last task visited
// (S_OK when none was), or E_OUTOFMEMORY when a selection ran out of memory.
HRESULT WalkGameTasks(IXMLDOMNode* root, GameTaskVisitor* visitor, GameTasksShape* shape);

// One task element as the tool reads it, before its shortcut is written.
struct TaskReading {
  WCHAR name[kAttributeTextSize];       // cut to 255 characters
  WCHAR indexText[kAttributeTextSize];  // the index attribute's text, cut likewise
  int index;                            // the folder number the text gives
  bool isFileTask;                      // a FileTask (else a URLTask, or neither)
  bool isUrlTask;
  WCHAR arguments[kAttributeTextSize];  // a file task's arguments
  WCHAR target[kPathBufferSize];        // a file task's target, or a URL task's link
  bool baseFolderUnknown;               // a baseKnownFolderID not in the table
  bool makesShortcut;                   // handed to the store with the fields above
  HRESULT result;                       // without a shortcut: the task's result
};

// Reads `taskNode` into `*task` (whose fields start cleared) as
// CreateTaskFromNode does; the primary play task is "Play" with index 0.
void ReadTask(const WCHAR* installDirectory, IXMLDOMNode* taskNode, bool isPrimary,
              TaskReading* task);

// Reads one task element and writes its shortcut.  S_FALSE for a base
// folder that is not in the known-folder table (no shortcut); the status of
// the index attribute when the task has neither a file nor a URL task.
HRESULT CreateTaskFromNode(const WCHAR* installDirectory, IXMLDOMNode* taskNode,
                           const WCHAR* modulePath, bool isPrimary, bool isSupport,
                           GAME_INSTALL_SCOPE scope = GIS_ALL_USERS);

// A row of the known-folder table: the GUID text a baseKnownFolderID
// names, the special folder (CSIDL) it stands for, and the folder's name as
// users know it (for tools that list the folders).
struct KnownFolder {
  const WCHAR* id;
  int csidl;
  const char* name;
};

// The known-folder table, in the order its rows are compared.
std::span<const KnownFolder> KnownFolders();

// The special folder (CSIDL) that a known-folder GUID text stands for.  The
// text must equal a row of the table, its hexadecimal letters in either
// case, braces and hyphens as written.  S_OK with *csidl set; S_FALSE for
// any other text (*csidl untouched).
HRESULT KnownFolderToCsidl(const WCHAR* knownFolderId, int* csidl);
