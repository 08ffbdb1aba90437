#include "tasks/task_reader.h"

#include "common/decimal.h"
#include "common/path_buffer.h"
#include "common/run_log.h"
#include "common/wide_string.h"
#include "gdf/gdf_attribute.h"
#include "gdf/gdf_document.h"
#include "tasks/task_shortcut_store.h"

namespace {

#define PLAY_TASKS_PATH W("//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks/Play")
#define SUPPORT_TASKS_PATH \
  W("//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks/Support")

struct KnownFolder {
  const WCHAR* id;
  int csidl;
};

// Compared in this order.  A GUID's letter case carries no meaning: the
// hexadecimal letters match in either case, braces and hyphens exactly.
const KnownFolder kKnownFolders[] = {
    {W("{905e63b6-c1bf-494e-b29c-65b732d3d21a}"), CSIDL_PROGRAM_FILES},
    {W("{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}"), CSIDL_PROGRAM_FILES_COMMON},
    {W("{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"), CSIDL_DESKTOP},
    {W("{FDD39AD0-238F-46AF-ADB4-6C85480369C7}"), CSIDL_PERSONAL},
    {W("{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}"), CSIDL_COMMON_DESKTOPDIRECTORY},
    {W("{ED4824AF-DCE4-45A8-81E2-FC7965083634}"), CSIDL_COMMON_DOCUMENTS},
    {W("{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}"), CSIDL_SYSTEM},
    {W("{F38BF404-1D43-42F2-9305-67DE0B28FC23}"), CSIDL_WINDOWS},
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

// Hands every node from `first` on to CreateTaskFromNode; each result
// replaces the one before.  A task that ran out of memory ends the walk with
// that failure.  Takes over the reference to `first`.
HRESULT WalkTasks(IXMLDOMNode* first, const WCHAR* installDirectory, const WCHAR* modulePath,
                  bool isSupport, HRESULT result) {
  IXMLDOMNode* node = first;
  while (node) {
    result = CreateTaskFromNode(installDirectory, node, modulePath, false, isSupport);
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

}  // namespace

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

HRESULT CreateTaskFromNode(const WCHAR* installDirectory, IXMLDOMNode* taskNode,
                           const WCHAR* modulePath, bool isPrimary, bool isSupport) {
  if (!taskNode || !modulePath || !installDirectory) return E_INVALIDARG;

  // The primary play task is always "Play" with index 0, whatever its
  // element says.
  WCHAR name[kAttributeTextSize] = {};
  WCHAR indexText[kAttributeTextSize] = {};
  HRESULT indexStatus = S_OK;
  if (isPrimary) {
    BoundedCopy(name, kAttributeTextSize, W("Play"));
    BoundedCopy(indexText, kAttributeTextSize, W("0"));
  } else {
    HRESULT result = ReadCleared(taskNode, W("name"), name);
    if (FAILED(result)) return result;
    indexStatus = ReadCleared(taskNode, W("index"), indexText);
    if (FAILED(indexStatus)) return indexStatus;
  }
  int index = DecimalTextToInt(indexText);

  HRESULT result = indexStatus;
  // A selection that could not be made for want of memory is no absent
  // element: it fails the task, and with it the run.
  IXMLDOMNode* fileTask = nullptr;
  if (SelectGdfNode(taskNode, W("FileTask"), &fileTask) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (fileTask) {
    WCHAR path[kAttributeTextSize];
    WCHAR arguments[kAttributeTextSize];
    WCHAR target[kPathBufferSize];
    result = ReadCleared(fileTask, W("path"), path);
    if (SUCCEEDED(result)) result = ReadCleared(fileTask, W("arguments"), arguments);
    if (SUCCEEDED(result)) result = FileTaskTarget(fileTask, installDirectory, path, target);
    if (result == S_OK) {
      result = WriteTaskShortcut(name, arguments, target, index, modulePath, isSupport, TRUE);
    } else if (FAILED(result)) {
      LogResult(result, W("Task \"%s\": no shortcut, its FileTask cannot be read"),
                static_cast<const WCHAR*>(name));
    }
    fileTask->Release();
    return result;
  }

  IXMLDOMNode* urlTask = nullptr;
  if (SelectGdfNode(taskNode, W("URLTask"), &urlTask) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (urlTask) {
    WCHAR link[kAttributeTextSize];
    result = ReadCleared(urlTask, W("Link"), link);
    if (SUCCEEDED(result)) {
      result = WriteTaskShortcut(name, nullptr, link, index, modulePath, isSupport, FALSE);
    } else {
      LogResult(result, W("Task \"%s\": no shortcut, its URLTask cannot be read"),
                static_cast<const WCHAR*>(name));
    }
    urlTask->Release();
  } else {
    LogStep(W("Task \"%s\": no shortcut, it holds neither a FileTask nor a URLTask"),
            static_cast<const WCHAR*>(name));
  }
  return result;
}

HRESULT CreateGameTasks(const WCHAR* installDirectory, const WCHAR* modulePath) {
  if (!installDirectory || !modulePath) return E_INVALIDARG;

  GdfDocumentScope scope(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  HRESULT result = LoadGdfDocument(&scope.rootNode, modulePath);
  if (FAILED(result)) return result;

  // Each selection that runs out of memory fails the walk: the element may
  // well be there.
  IXMLDOMNode* play = nullptr;
  if (SelectGdfNode(scope.rootNode, PLAY_TASKS_PATH, &play) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  if (!play) {
    LogStep(W("GDF has no play tasks. Message box \"%s\": %s"), MISSING_TASKS_MESSAGE_CAPTION,
            MISSING_TASKS_MESSAGE_TEXT);
    MessageBoxW(nullptr, MISSING_TASKS_MESSAGE_TEXT, MISSING_TASKS_MESSAGE_CAPTION, MB_OK);
    return S_FALSE;
  }

  // Without a Primary element no play task is created at all.
  IXMLDOMNode* primary = nullptr;
  HRESULT selected = SelectGdfNode(play, W("Primary"), &primary);
  play->Release();
  if (selected == E_OUTOFMEMORY) return selected;
  if (primary) {
    result = CreateTaskFromNode(installDirectory, primary, modulePath, true, false);
    if (FAILED(result)) {
      primary->Release();
      return result;
    }
    IXMLDOMNode* next = nullptr;
    primary->get_nextSibling(&next);
    primary->Release();
    result = WalkTasks(next, installDirectory, modulePath, false, result);
    // The last play task failed: no support task is created.
    if (FAILED(result)) return result;
  }

  IXMLDOMNode* support = nullptr;
  if (SelectGdfNode(scope.rootNode, SUPPORT_TASKS_PATH, &support) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  if (!support) return result;
  IXMLDOMNode* firstTask = nullptr;
  selected = SelectGdfNode(support, W("Task"), &firstTask);
  support->Release();
  if (selected == E_OUTOFMEMORY) return selected;
  return WalkTasks(firstTask, installDirectory, modulePath, true, result);
}
