// Files by handle (api/file.h): CreateFileW, GetFileType, GetFileSize,
// ReadFile, WriteFile, CloseHandle.  A handle holds the host file's
// descriptor.  Opening never blocks (a FIFO without a reader, a device);
// folders are refused with ERROR_ACCESS_DENIED, as Windows refuses to open
// one as a file.  FILE_APPEND_DATA without GENERIC_WRITE writes at the end
// whatever else has written there meanwhile.
//
// Faults, by site (fault_site.h):
//   CreateFileW, ReadFile, WriteFile: kFail fails the call with the code
//     inside an armed 0x8007xxxx result (ERROR_DISK_FULL for a full disk),
//     else ERROR_GEN_FAILURE; kOutOfMemory fails it with
//     ERROR_NOT_ENOUGH_MEMORY.  A faulted WriteFile writes nothing.
//   GetFileType, GetFileSize: kFail answers FILE_TYPE_UNKNOWN and
//     INVALID_FILE_SIZE, with the error as above.
//   CloseHandle cannot fail on a valid handle: a fault armed there is spent.
//   kNoInterface is spent without effect everywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/files/file_path.h"
#include "standin/files/host_errors.h"

namespace {

// What a handle of this family points to.  The marker tells a file handle
// from anything else handed in.
struct FileHandle {
  static constexpr std::uint32_t kMarker = 0x46494C45;  // "FILE"
  std::uint32_t marker = kMarker;
  int descriptor = -1;
};

FileHandle* AsFile(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  auto* file = static_cast<FileHandle*>(handle);
  return file->marker == FileHandle::kMarker ? file : nullptr;
}

HANDLE Open(LPCWSTR fileName, DWORD access, DWORD disposition, DWORD* error) {
  if (!fileName) {
    *error = ERROR_INVALID_PARAMETER;
    return INVALID_HANDLE_VALUE;
  }
  standin::ResolvedFilePath resolved;
  if (DWORD refused = standin::ResolveFilePath(standin::WideView(fileName), &resolved)) {
    *error = refused;
    return INVALID_HANDLE_VALUE;
  }
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if ((access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE)) flags |= O_APPEND;
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case OPEN_EXISTING:
      break;
    default:
      *error = ERROR_INVALID_PARAMETER;
      return INVALID_HANDLE_VALUE;
  }
  struct stat before;
  const bool existed = stat(resolved.host.c_str(), &before) == 0;
  const int descriptor = open(resolved.host.c_str(), flags, 0666);
  if (descriptor < 0) {
    // CreateFileW's own word for a file that CREATE_NEW finds there.
    *error = errno == EEXIST ? ERROR_FILE_EXISTS : standin::ErrorFromErrno(errno, resolved.host);
    return INVALID_HANDLE_VALUE;
  }
  struct stat status;
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(descriptor);
    *error = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  auto* file = new FileHandle;
  file->descriptor = descriptor;
  // Windows reports a file that OPEN_ALWAYS or CREATE_ALWAYS found there.
  *error = existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS)
               ? ERROR_ALREADY_EXISTS
               : ERROR_SUCCESS;
  return file;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
  HANDLE result = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("CreateFileW")) {
    error = *fault;
  } else {
    result = Open(fileName, desiredAccess, creationDisposition, &error);
  }
  SetLastError(error);
  if (standin::TraceEnabled()) {
    standin::TraceCall(
        "CreateFileW",
        standin::TraceText(fileName) + ", " + standin::TraceHex(desiredAccess) + ", " +
            standin::TraceHex(shareMode) + ", " + standin::TracePointer(securityAttributes) + ", " +
            std::to_string(creationDisposition) + ", " + standin::TraceHex(flagsAndAttributes) +
            ", " + standin::TracePointer(templateFile),
        standin::TracePointer(result) + " (error " + std::to_string(error) + ")");
  }
  return result;
}

DWORD GetFileType(HANDLE handle) {
  DWORD type = FILE_TYPE_UNKNOWN;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("GetFileType")) {
    SetLastError(*fault);
  } else if (FileHandle* file = AsFile(handle)) {
    struct stat status;
    if (fstat(file->descriptor, &status) != 0) {
      SetLastError(ERROR_GEN_FAILURE);
    } else if (S_ISREG(status.st_mode)) {
      type = FILE_TYPE_DISK;
    } else if (S_ISCHR(status.st_mode)) {
      type = FILE_TYPE_CHAR;
    } else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
      type = FILE_TYPE_PIPE;
    }
    if (type != FILE_TYPE_UNKNOWN) SetLastError(ERROR_SUCCESS);
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("GetFileType", standin::TracePointer(handle), std::to_string(type));
  }
  return type;
}

DWORD GetFileSize(HANDLE handle, DWORD* fileSizeHigh) {
  DWORD low = INVALID_FILE_SIZE;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("GetFileSize")) {
    SetLastError(*fault);
  } else if (FileHandle* file = AsFile(handle)) {
    struct stat status;
    if (fstat(file->descriptor, &status) != 0) {
      SetLastError(ERROR_GEN_FAILURE);
    } else {
      const auto size = static_cast<std::uint64_t>(status.st_size);
      low = static_cast<DWORD>(size & 0xFFFFFFFFu);
      if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
      SetLastError(ERROR_SUCCESS);
    }
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("GetFileSize", standin::TracePointer(handle), std::to_string(low));
  }
  return low;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead,
              OVERLAPPED* overlapped) {
  BOOL result = FALSE;
  if (bytesRead) *bytesRead = 0;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("ReadFile")) {
    SetLastError(*fault);
  } else if (FileHandle* file = AsFile(handle); !file || overlapped) {
    SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  } else if (!buffer && bytesToRead != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    const ssize_t count = read(file->descriptor, buffer, bytesToRead);
    if (count < 0) {
      SetLastError(standin::ErrorFromErrno(errno));
    } else {
      if (bytesRead) *bytesRead = static_cast<DWORD>(count);
      result = TRUE;
    }
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("ReadFile",
                       standin::TracePointer(handle) + ", " + std::to_string(bytesToRead),
                       result ? "TRUE" : "FALSE");
  }
  return result;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED* overlapped) {
  BOOL result = FALSE;
  DWORD written = 0;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("WriteFile", ERROR_DISK_FULL)) {
    SetLastError(*fault);
  } else if (FileHandle* file = AsFile(handle); !file || overlapped) {
    SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  } else if (!buffer && bytesToWrite != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    result = TRUE;
    const auto* bytes = static_cast<const char*>(buffer);
    // Windows writes a disk file whole or reports why not.
    while (written < bytesToWrite) {
      const ssize_t count = write(file->descriptor, bytes + written, bytesToWrite - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        SetLastError(count == 0 ? ERROR_DISK_FULL : standin::ErrorFromErrno(errno));
        result = FALSE;
        break;
      }
      written += static_cast<DWORD>(count);
    }
  }
  if (bytesWritten) *bytesWritten = written;
  if (standin::TraceEnabled()) {
    standin::TraceCall("WriteFile",
                       standin::TracePointer(handle) + ", " + std::to_string(bytesToWrite),
                       result ? "TRUE" : "FALSE");
  }
  return result;
}

BOOL CloseHandle(HANDLE handle) {
  standin::TakeNoFault("CloseHandle");
  BOOL result = FALSE;
  if (FileHandle* file = AsFile(handle)) {
    close(file->descriptor);
    file->marker = 0;
    delete file;
    result = TRUE;
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("CloseHandle", standin::TracePointer(handle), result ? "TRUE" : "FALSE");
  }
  return result;
}
