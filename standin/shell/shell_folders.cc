// The shell's folder functions on the simulated machine: special folders
// by CSIDL as the machine's edition lays them out on drive C (for the
// process's own bitness; standin/machine/drive_c.h), creation of a folder
// with every missing parent, and recursive deletion.
//
// Faults, by site (fault_site.h); none hands out an object, so kNoInterface
// is spent without effect:
//   SHGetFolderPathW: kFail returns the armed result, kOutOfMemory
//     E_OUTOFMEMORY; the path buffer is left empty.
//   SHCreateDirectoryExW, SHFileOperationW: kFail returns the code inside an
//     armed 0x8007xxxx result, else ERROR_GEN_FAILURE; kOutOfMemory returns
//     ERROR_NOT_ENOUGH_MEMORY.  Nothing is created or deleted.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/files/file_path.h"
#include "standin/files/host_errors.h"
#include "standin/files/paths.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"

namespace {

// Longest folder path CreateDirectory takes: MAX_PATH less room for an 8.3
// file name.
constexpr std::size_t kMaxFolderPath = MAX_PATH - 12;

// Results of SHFileOperationW that come from before Win32.
constexpr int kDeRootDir = 0x74;       // a drive's root cannot be deleted
constexpr int kDeInvalidFiles = 0x7C;  // the path is not valid

bool MachineSpecialFolder(int csidl, std::u16string* path) {
  *path = standin::SpecialFolderPath(csidl, standin::ReadSettings(), standin::UserName());
  return !path->empty();
}

bool IsFolder(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// "X:\..." or "\\...": a path that does not depend on a current directory.
bool IsAbsolute(std::u16string_view path) {
  if (path.size() >= 3 && path[1] == u':' && IsSeparator(path[2])) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// The host path of an absolute Windows path, resolved as every file
// function resolves it (standin/files/file_path.h).  Win32 error code.
DWORD HostPath(std::u16string_view path, std::string* hostPath, std::u16string* full = nullptr) {
  standin::ResolvedFilePath resolved;
  if (const DWORD error = standin::ResolveFilePath(path, &resolved)) return error;
  *hostPath = std::move(resolved.host);
  if (full) *full = std::move(resolved.full);
  return ERROR_SUCCESS;
}

// One folder, its parent existing or not.
DWORD CreateOneFolder(std::u16string_view path) {
  std::string host;
  if (DWORD error = HostPath(path, &host)) return error;
  if (mkdir(host.c_str(), 0777) == 0) return ERROR_SUCCESS;
  // ENOENT: a folder on the way is missing.
  return standin::ErrorFromErrno(errno);
}

// The folder and, when its parent is missing, the parents first.  Only a
// backslash separates the parents, as the shell walks them.
DWORD CreateFolderTree(std::u16string_view path) {
  const DWORD error = CreateOneFolder(path);
  if (error != ERROR_PATH_NOT_FOUND) return error;
  std::u16string_view parent = path;
  while (!parent.empty() && parent.back() == u'\\') parent.remove_suffix(1);
  const std::size_t separator = parent.rfind(u'\\');
  if (separator == std::u16string_view::npos) return error;
  parent = parent.substr(0, separator);
  // The root ("X:" or "\\server\share") is there or never will be.
  if (parent.size() <= 2 || (parent[0] == u'\\' && parent.find(u'\\', 2) == parent.npos)) {
    return error;
  }
  const DWORD parentError = CreateFolderTree(parent);
  // A parent that is a device's name is no folder: the path is not found.
  if (parentError == ERROR_INVALID_NAME) return ERROR_PATH_NOT_FOUND;
  if (parentError != ERROR_SUCCESS && parentError != ERROR_ALREADY_EXISTS) return parentError;
  return CreateOneFolder(path);
}

// Deletes one file, or one folder with everything in it.  A symbolic link
// is removed itself; what it points to is never touched.
int DeleteOne(std::u16string_view path) {
  if (!IsAbsolute(path)) return kDeInvalidFiles;
  std::string host;
  std::u16string full;
  if (DWORD error = HostPath(path, &host, &full)) {
    return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : static_cast<int>(error);
  }
  // A drive's root, in its Windows form or as the host sees it, stays.
  std::string driveC = standin::DriveCFolder();
  while (driveC.size() > 1 && driveC.back() == '/') driveC.pop_back();
  if (full.size() <= 3 || host == "/" || host == driveC) return kDeRootDir;
  struct stat info;
  if (lstat(host.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND
                                               : static_cast<int>(standin::ErrorFromErrno(errno));
  }
  std::error_code error;
  std::filesystem::remove_all(host, error);  // does not follow symbolic links
  if (error) return static_cast<int>(standin::ErrorFromErrno(error.value(), host));
  return 0;
}

std::string TraceList(LPCWSTR list) {
  if (!list) return "NULL";
  std::string text;
  for (LPCWSTR at = list; *at; at += standin::WideLength(at) + 1) {
    if (!text.empty()) text += " ";
    text += standin::TraceText(at);
  }
  return "{" + text + "}";
}

}  // namespace

HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) {
  HRESULT result = S_OK;
  std::u16string path;
  if (const std::optional<HRESULT> fault =
          standin::TakeHresultFault("SHGetFolderPathW", standin::Yields::kNothing)) {
    result = *fault;
  } else if (!pszPath || dwFlags > SHGFP_TYPE_DEFAULT ||
             !MachineSpecialFolder(csidl & ~CSIDL_FLAG_MASK, &path)) {
    result = E_INVALIDARG;
  } else if (path.size() >= MAX_PATH) {
    result = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  } else if (!(csidl & CSIDL_FLAG_DONT_VERIFY)) {
    std::string host;
    if (!standin::WindowsToHostPath(path, &host)) {
      result = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    } else if (!IsFolder(host)) {
      if (csidl & CSIDL_FLAG_CREATE) {
        const DWORD error = CreateFolderTree(path);
        if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) {
          result = HRESULT_FROM_WIN32(error);
        }
      } else {
        result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      }
    }
  }
  if (pszPath) {
    if (SUCCEEDED(result)) {
      std::copy(path.begin(), path.end(), pszPath);
      pszPath[path.size()] = 0;
    } else {
      pszPath[0] = 0;
    }
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("SHGetFolderPathW",
                       standin::TracePointer(hwnd) + ", " + standin::TraceHex(csidl) + ", " +
                           standin::TracePointer(hToken) + ", " + std::to_string(dwFlags),
                       standin::TraceHex(static_cast<std::uint32_t>(result)) +
                           (SUCCEEDED(result) ? " " + standin::TraceText(pszPath) : ""));
  }
  return result;
}

int SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const SECURITY_ATTRIBUTES* psa) {
  DWORD result;
  const std::u16string_view path = standin::WideView(pszPath);
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("SHCreateDirectoryExW")) {
    result = *fault;
  } else if (!IsAbsolute(path)) {
    result = ERROR_BAD_PATHNAME;
  } else if (path.size() > kMaxFolderPath) {
    result = ERROR_FILENAME_EXCED_RANGE;
  } else {
    result = CreateFolderTree(path);
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("SHCreateDirectoryExW",
                       standin::TracePointer(hwnd) + ", " + standin::TraceText(pszPath) + ", " +
                           standin::TracePointer(psa),
                       std::to_string(result));
  }
  return static_cast<int>(result);
}

int SHFileOperationW(LPSHFILEOPSTRUCTW lpFileOp) {
  int result = 0;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("SHFileOperationW")) {
    result = static_cast<int>(*fault);
  } else if (!lpFileOp || !lpFileOp->pFrom || lpFileOp->wFunc != FO_DELETE) {
    result = ERROR_INVALID_PARAMETER;  // only deletion is offered
  } else {
    // No dialog is ever shown, so nothing is aborted by the user.
    lpFileOp->fAnyOperationsAborted = FALSE;
    // One path after the other; the first that fails ends the operation.
    for (LPCWSTR at = lpFileOp->pFrom; *at && result == 0; at += standin::WideLength(at) + 1) {
      result = DeleteOne(standin::WideView(at));
    }
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("SHFileOperationW",
                       lpFileOp
                           ? std::to_string(lpFileOp->wFunc) + ", " + TraceList(lpFileOp->pFrom) +
                                 ", " + standin::TraceHex(lpFileOp->fFlags)
                           : "NULL",
                       standin::TraceHex(static_cast<std::uint32_t>(result)));
  }
  return result;
}
