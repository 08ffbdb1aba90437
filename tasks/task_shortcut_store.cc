#include "tasks/task_shortcut_store.h"

#include <cstring>

#include "common/path_buffer.h"
#include "common/run_log.h"
#include "common/wide_string.h"
#include "identity/game_instance_lookup.h"

namespace {

constexpr std::size_t kIdTextSize = 256;
constexpr std::size_t kTaskPathSize = 512;

#define TASK_FOLDER_FORMAT W("%s\\Microsoft\\Windows\\GameExplorer\\%s\\%s")
#define TASK_SUBFOLDER_FORMAT W("%s\\%d")
#define SHORTCUT_FILE_FORMAT W("%s\\%s.lnk")
#define GAME_TASK_FOLDER_FORMAT W("%s\\Microsoft\\Windows\\GameExplorer\\%s")

// The ID's braced text for the game of `modulePath`.
HRESULT GameIdText(const WCHAR* modulePath, WCHAR* idText) {
  GUID instanceId = GUID_NULL;
  HRESULT result = FindGameInstanceId(modulePath, &instanceId);
  if (FAILED(result)) return result;
  if (StringFromGUID2(instanceId, idText, static_cast<int>(kIdTextSize)) == 0) return E_FAIL;
  return S_OK;
}

// The index folder below the game's task folder: PlayTasks\<index>, or
// SupportTasks\<index> (kTaskPathSize units, never cut).
void IndexFolder(int index, int supportTask, WCHAR* folder) {
  BoundedPrint(folder, kTaskPathSize, TASK_SUBFOLDER_FORMAT,
               supportTask ? W("SupportTasks") : W("PlayTasks"), static_cast<std::int32_t>(index));
}

// Deletes the game's task folder below `root` with everything in it,
// without any dialog.  Only a failure to form its path is reported.
HRESULT DeleteGameTaskFolder(const WCHAR* root, const WCHAR* idText) {
  // The list names one folder and ends with two terminators.
  WCHAR list[kTaskPathSize];
  std::memset(list, 0, sizeof list);
  HRESULT result = BoundedPrint(list, kTaskPathSize, GAME_TASK_FOLDER_FORMAT, root, idText);
  if (FAILED(result)) return result;
  SHFILEOPSTRUCTW operation;
  std::memset(&operation, 0, sizeof operation);
  operation.wFunc = FO_DELETE;
  operation.pFrom = list;
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  const int deleted = SHFileOperationW(&operation);
  if (deleted == 0) {
    LogStep(W("Folder %s deleted (or was not there)"), static_cast<const WCHAR*>(list));
  } else {
    LogStep(W("Folder %s: not deleted (not there, or refused): SHFileOperationW returned %d"),
            static_cast<const WCHAR*>(list), static_cast<std::int32_t>(deleted));
  }
  return S_OK;
}

}  // namespace

bool IsTaskShortcutName(const WCHAR* taskName) {
  for (; *taskName; ++taskName) {
    if (*taskName == W('\\') || *taskName == W('/') || *taskName == W(':')) return false;
  }
  return true;
}

HRESULT TaskShortcutSubpath(const WCHAR* taskName, int index, int supportTask, WCHAR* path,
                            std::size_t size) {
  WCHAR folder[kTaskPathSize];
  IndexFolder(index, supportTask, folder);
  return BoundedPrint(path, size, SHORTCUT_FILE_FORMAT, static_cast<const WCHAR*>(folder),
                      taskName);
}

HRESULT WriteTaskShortcut(const WCHAR* taskName, const WCHAR* arguments, const WCHAR* targetPath,
                          int index, const WCHAR* modulePath, int supportTask,
                          int setWorkingDirectory, GAME_INSTALL_SCOPE scope) {
  if (!taskName || !targetPath || !modulePath) return E_INVALIDARG;
  // The name becomes a file name below the index folder; a separator in it
  // would put the shortcut somewhere else, a colon into a stream of another
  // file.  Such a task gets no shortcut and the run goes on, as it does
  // after any save that fails.
  if (!IsTaskShortcutName(taskName)) {
    LogStep(W("Task \"%s\": no shortcut, its name holds a path separator or a colon"), taskName);
    return S_FALSE;
  }

  WCHAR appData[kPathBufferSize];
  const bool forUser = scope == GIS_CURRENT_USER;
  HRESULT result = SHGetFolderPathW(nullptr, forUser ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_APPDATA,
                                    nullptr, SHGFP_TYPE_CURRENT, appData);
  if (FAILED(result)) {
    LogResult(result, W("Task \"%s\": no shortcut, no %s application data folder"), taskName,
              forUser ? W("per-user") : W("common"));
    return result;
  }

  WCHAR idText[kIdTextSize];
  result = GameIdText(modulePath, idText);
  if (FAILED(result)) {
    LogResult(result, W("Task \"%s\": no shortcut, the game has no instance ID"), taskName);
    return result;
  }

  // At most 354 units: never cut.
  WCHAR group[kTaskPathSize];
  IndexFolder(index, supportTask, group);
  WCHAR folder[kTaskPathSize];
  BoundedPrint(folder, kTaskPathSize, TASK_FOLDER_FORMAT, static_cast<const WCHAR*>(appData),
               static_cast<const WCHAR*>(idText), static_cast<const WCHAR*>(group));
  // A folder that exists already is fine; one that cannot be made shows as
  // a failed save, which is not reported.
  SHCreateDirectoryExW(nullptr, folder, nullptr);

  // A longer path is cut to 511 units and used as cut.
  WCHAR linkPath[kTaskPathSize];
  BoundedPrint(linkPath, kTaskPathSize, SHORTCUT_FILE_FORMAT, static_cast<const WCHAR*>(folder),
               taskName);
  const HRESULT saved = SaveShellLink(targetPath, arguments, linkPath, setWorkingDirectory);
  if (SUCCEEDED(saved)) {
    LogStep(W("Task shortcut %s saved: target %s, arguments %s"),
            static_cast<const WCHAR*>(linkPath), targetPath,
            !arguments     ? W("(none)")
            : arguments[0] ? arguments
                           : W("(empty)"));
  } else {
    LogResult(saved, W("Task shortcut %s (target %s): not saved"),
              static_cast<const WCHAR*>(linkPath), targetPath);
  }
  return S_OK;
}

HRESULT SaveShellLink(const WCHAR* targetPath, const WCHAR* arguments, const WCHAR* linkPath,
                      int setWorkingDirectory) {
  if (!targetPath || !linkPath) return E_INVALIDARG;
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(result)) return result;

  IShellLinkW* link = nullptr;
  result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                            reinterpret_cast<void**>(&link));
  if (SUCCEEDED(result) && !link) result = E_NOINTERFACE;
  if (FAILED(result)) {
    CoUninitialize();
    return result;
  }

  link->SetPath(targetPath);
  if (arguments) link->SetArguments(arguments);
  if (setWorkingDirectory) {
    WCHAR fullPath[kTaskPathSize];
    WCHAR* finalComponent = nullptr;
    DWORD length = GetFullPathNameW(targetPath, kTaskPathSize, fullPath, &finalComponent);
    // Without a full path there is no folder to name: the shortcut then has
    // no working directory.
    if (length != 0 && length < kTaskPathSize) {
      // Cut just after the last separator, which stays; a path that ends
      // with a separator is the working directory whole.
      if (finalComponent) *finalComponent = 0;
      link->SetWorkingDirectory(fullPath);
    }
  }

  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(result) && !file) result = E_NOINTERFACE;
  if (FAILED(result)) {
    link->Release();
    CoUninitialize();
    return result;
  }
  result = file->Save(linkPath, TRUE);
  file->Release();
  link->Release();
  CoUninitialize();
  return result;
}

HRESULT RemoveTaskFolders(const WCHAR* modulePath, GAME_INSTALL_SCOPE scope) {
  if (!modulePath) return E_INVALIDARG;
  // A removal for the current user leaves the common folder, which only an
  // installation for all users makes.
  const bool common = scope != GIS_CURRENT_USER;

  WCHAR userRoot[kPathBufferSize];
  HRESULT result =
      SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, userRoot);
  if (FAILED(result)) {
    LogResult(result, W("Per-user application data folder: not found"));
    return result;
  }
  WCHAR commonRoot[kPathBufferSize];
  if (common) {
    result =
        SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, commonRoot);
    if (FAILED(result)) {
      LogResult(result, W("Common application data folder: not found"));
      return result;
    }
  }

  WCHAR idText[kIdTextSize];
  result = GameIdText(modulePath, idText);
  if (FAILED(result)) return result;

  // The per-user folder first; the common one whatever became of it.
  result = DeleteGameTaskFolder(userRoot, idText);
  if (FAILED(result) || !common) return result;
  return DeleteGameTaskFolder(commonRoot, idText);
}
