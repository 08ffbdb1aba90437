#include "tasks/task_reader.h"

#include "common/decimal.h"
#include "common/path_buffer.h"
#include "common/run_log.h"
#include "common/wide_string.h"
#include "gdf/gdf_attribute.h"
#include "gdf/gdf_document.h"
#include "tasks/task_shortcut_store.h"

namespace {

#define PLAY_TASKS_PATH GAME_TASKS_PATH W("/Play")
#define SUPPORT_TASKS_PATH GAME_TASKS_PATH W("/Support")

// Compared in this order.  A GUID's letter case carries no meaning: the
// hexadecimal letters match in either case, braces and hyphens exactly.
const KnownFolder kKnownFolders[] = {
    {W("{905e63b6-c1bf-494e-b29c-65b732d3d21a}"), CSIDL_PROGRAM_FILES, "Program Files"},
    {W("{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}"), CSIDL_PROGRAM_FILES_COMMON, "Common Files"},
    {W("{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"), CSIDL_DESKTOP, "Desktop"},
    {W("{FDD39AD0-238F-46AF-ADB4-6C85480369C7}"), CSIDL_PERSONAL, "Documents"},
    {W("{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}"), CSIDL_COMMON_DESKTOPDIRECTORY, "Public Desktop"},
    {W("{ED4824AF-DCE4-45A8-81E2-FC7965083634}"), CSIDL_COMMON_DOCUMENTS, "Public Documents"},
    {W("{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}"), CSIDL_SYSTEM, "System"},
    {W("{F38BF404-1D43-42F2-9305-67DE0B28FC23}"), CSIDL_WINDOWS, "Windows"},
};

// The hexadecimal letters a to f as capitals; any other unit as it is.
WCHAR HexLetterCapital(WCHAR unit) {
  return unit >= W('a') && unit <= W('f') ? static_cast<WCHAR>(unit - (W('a') - W('A'))) : unit;
}

bool SameGuidText(const WCHAR* text, const WCHAR* row) {
  while (*text && HexLetterCapital(*text) == HexLetterCapital(*row)) {
    ++text;
    ++row;
  }
  return *text == *row;
}

// Reads attribute `name` of `node` into a cleared attribute buffer, so that
// an absent attribute reads as empty text.
HRESULT ReadCleared(IXMLDOMNode* node, const WCHAR* name, WCHAR* text) {
  text[0] = 0;
  return ReadAttributeText(node, name, text);
}

// The file task's target: the special folder's path and the path, or the
// install directory immediately followed by the path.
HRESULT FileTaskTarget(IXMLDOMNode* fileTask, const WCHAR* installDirectory, const WCHAR* path,
                       WCHAR* target) {
  WCHAR baseFolder[kAttributeTextSize];
  if (ReadCleared(fileTask, W("baseKnownFolderID"), baseFolder) != S_OK) {
    BoundedPrint(target, kPathBufferSize, W("%s%s"), installDirectory, path);
    return S_OK;
  }
  int csidl = 0;
  HRESULT result = KnownFolderToCsidl(baseFolder, &csidl);
  if (result != S_OK) {
    // An unlisted folder: no shortcut.
    LogStep(W("Task file %s: no shortcut, baseKnownFolderID %s is not one the tool knows"), path,
            static_cast<const WCHAR*>(baseFolder));
    return result;
  }
  WCHAR folderPath[kPathBufferSize];
  result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folderPath);
  if (FAILED(result)) return result;
  target[0] = 0;
  BoundedPrint(target, kPathBufferSize, W("%s\\%s"), static_cast<const WCHAR*>(folderPath), path);
  return S_OK;
}

// Hands every node from `first` on to the visitor; each result replaces the
// one before.  A task that ran out of memory ends the walk with that
// failure.  Takes over the reference to `first`.
HRESULT VisitTasks(IXMLDOMNode* first, GameTaskVisitor* visitor, bool isSupport, HRESULT result) {
  IXMLDOMNode* node = first;
  while (node) {
    result = visitor->Visit(node, false, isSupport);
    if (result == E_OUTOFMEMORY) {
      node->Release();
      return result;
    }
    IXMLDOMNode* next = nullptr;
    node->get_nextSibling(&next);
    node->Release();
    node = next;
  }
  return result;
}

// The tool's shortcuts: each task read, then written.
class ShortcutWriter : public GameTaskVisitor {
 public:
  ShortcutWriter(const WCHAR* installDirectory, const WCHAR* modulePath, GAME_INSTALL_SCOPE scope)
      : installDirectory_(installDirectory), modulePath_(modulePath), scope_(scope) {}
  HRESULT Visit(IXMLDOMNode* task, bool isPrimary, bool isSupport) override {
    return CreateTaskFromNode(installDirectory_, task, modulePath_, isPrimary, isSupport, scope_);
  }

 private:
  const WCHAR* installDirectory_;
  const WCHAR* modulePath_;
  GAME_INSTALL_SCOPE scope_;
};

}  // namespace

std::span<const KnownFolder> KnownFolders() { return kKnownFolders; }

HRESULT KnownFolderToCsidl(const WCHAR* knownFolderId, int* csidl) {
  if (!knownFolderId || !csidl) return E_INVALIDARG;
  for (const KnownFolder& row : kKnownFolders) {
    if (SameGuidText(knownFolderId, row.id)) {
      *csidl = row.csidl;
      return S_OK;
    }
  }
  return S_FALSE;
}

void ReadTask(const WCHAR* installDirectory, IXMLDOMNode* taskNode, bool isPrimary,
              TaskReading* task) {
  // The primary play task is always "Play" with index 0, whatever its
  // element says.
  HRESULT indexStatus = S_OK;
  if (isPrimary) {
    BoundedCopy(task->name, kAttributeTextSize, W("Play"));
    BoundedCopy(task->indexText, kAttributeTextSize, W("0"));
  } else {
    task->result = ReadCleared(taskNode, W("name"), task->name);
    if (FAILED(task->result)) return;
    indexStatus = ReadCleared(taskNode, W("index"), task->indexText);
    task->result = indexStatus;
    if (FAILED(indexStatus)) return;
  }
  task->index = DecimalTextToInt(task->indexText);
  task->result = indexStatus;

  // A selection that could not be made for want of memory is no absent
  // element: it fails the task, and with it the run.
  IXMLDOMNode* fileTask = nullptr;
  if (SelectGdfNode(taskNode, W("FileTask"), &fileTask) == E_OUTOFMEMORY) {
    task->result = E_OUTOFMEMORY;
    return;
  }
  if (fileTask) {
    task->isFileTask = true;
    WCHAR path[kAttributeTextSize];
    HRESULT result = ReadCleared(fileTask, W("path"), path);
    if (SUCCEEDED(result)) result = ReadCleared(fileTask, W("arguments"), task->arguments);
    if (SUCCEEDED(result)) result = FileTaskTarget(fileTask, installDirectory, path, task->target);
    fileTask->Release();
    task->result = result;
    if (result == S_OK) {
      task->makesShortcut = true;
    } else if (result == S_FALSE) {
      task->baseFolderUnknown = true;
    } else {
      LogResult(result, W("Task \"%s\": no shortcut, its FileTask cannot be read"),
                static_cast<const WCHAR*>(task->name));
    }
    return;
  }

  IXMLDOMNode* urlTask = nullptr;
  if (SelectGdfNode(taskNode, W("URLTask"), &urlTask) == E_OUTOFMEMORY) {
    task->result = E_OUTOFMEMORY;
    return;
  }
  if (urlTask) {
    task->isUrlTask = true;
    const HRESULT result = ReadCleared(urlTask, W("Link"), task->target);
    if (SUCCEEDED(result)) {
      task->makesShortcut = true;
    } else {
      task->result = result;
      LogResult(result, W("Task \"%s\": no shortcut, its URLTask cannot be read"),
                static_cast<const WCHAR*>(task->name));
    }
    urlTask->Release();
  } else {
    LogStep(W("Task \"%s\": no shortcut, it holds neither a FileTask nor a URLTask"),
            static_cast<const WCHAR*>(task->name));
  }
}

HRESULT CreateTaskFromNode(const WCHAR* installDirectory, IXMLDOMNode* taskNode,
                           const WCHAR* modulePath, bool isPrimary, bool isSupport,
                           GAME_INSTALL_SCOPE scope) {
  if (!taskNode || !modulePath || !installDirectory) return E_INVALIDARG;
  TaskReading task = {};
  ReadTask(installDirectory, taskNode, isPrimary, &task);
  if (!task.makesShortcut) return task.result;
  if (task.isFileTask) {
    return WriteTaskShortcut(task.name, task.arguments, task.target, task.index, modulePath,
                             isSupport, TRUE, scope);
  }
  return WriteTaskShortcut(task.name, nullptr, task.target, task.index, modulePath, isSupport,
                           FALSE, scope);
}

HRESULT WalkGameTasks(IXMLDOMNode* root, GameTaskVisitor* visitor, GameTasksShape* shape) {
  // Each selection that runs out of memory fails the walk: the element may
  // well be there.
  *shape = GameTasksShape::kNoGameTasks;
  IXMLDOMNode* gameTasks = nullptr;
  if (SelectGdfNode(root, GAME_TASKS_PATH, &gameTasks) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (!gameTasks) return S_OK;
  gameTasks->Release();
  *shape = GameTasksShape::kNoPlay;
  IXMLDOMNode* play = nullptr;
  if (SelectGdfNode(root, PLAY_TASKS_PATH, &play) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (!play) return S_OK;
  *shape = GameTasksShape::kWalked;

  // Without a Primary element no play task is created at all.
  HRESULT result = S_OK;
  IXMLDOMNode* primary = nullptr;
  HRESULT selected = SelectGdfNode(play, W("Primary"), &primary);
  if (selected != E_OUTOFMEMORY) visitor->Start(play, primary, false);
  play->Release();
  if (selected == E_OUTOFMEMORY) return selected;
  if (primary) {
    result = visitor->Visit(primary, true, false);
    if (FAILED(result)) {
      primary->Release();
      return result;
    }
    IXMLDOMNode* next = nullptr;
    primary->get_nextSibling(&next);
    primary->Release();
    result = VisitTasks(next, visitor, false, result);
    // The last play task failed: no support task is created.
    if (FAILED(result)) return result;
  }

  IXMLDOMNode* support = nullptr;
  if (SelectGdfNode(root, SUPPORT_TASKS_PATH, &support) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (!support) return result;
  IXMLDOMNode* firstTask = nullptr;
  selected = SelectGdfNode(support, W("Task"), &firstTask);
  if (selected != E_OUTOFMEMORY) visitor->Start(support, firstTask, true);
  support->Release();
  if (selected == E_OUTOFMEMORY) return selected;
  return VisitTasks(firstTask, visitor, true, result);
}

HRESULT CreateGameTasks(const WCHAR* installDirectory, const WCHAR* modulePath,
                        GAME_INSTALL_SCOPE scope) {
  if (!installDirectory || !modulePath) return E_INVALIDARG;

  GdfDocumentScope document(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  HRESULT result = LoadGdfDocument(&document.rootNode, modulePath);
  if (FAILED(result)) return result;

  ShortcutWriter writer(installDirectory, modulePath, scope);
  GameTasksShape shape = GameTasksShape::kWalked;
  result = WalkGameTasks(document.rootNode, &writer, &shape);
  if (FAILED(result)) return result;
  if (shape == GameTasksShape::kNoGameTasks) {
    LogStep(W("GDF has no GameTasks element: no task shortcuts to make"));
  } else if (shape == GameTasksShape::kNoPlay) {
    LogStep(W("GDF has no play tasks. Message box \"%s\": %s"), MISSING_TASKS_MESSAGE_CAPTION,
            MISSING_TASKS_MESSAGE_TEXT);
    MessageBoxW(nullptr, MISSING_TASKS_MESSAGE_TEXT, MISSING_TASKS_MESSAGE_CAPTION, MB_OK);
    return S_FALSE;
  }
  return result;
}
