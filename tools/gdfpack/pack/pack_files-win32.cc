// gdfpack's own files on Windows: wide-character names (the UTF-8 names
// converted back), CreateFileW, and MoveFileExW to put the module in place.
#include <cstdint>
#include <string>

#include "platform/win32.h"
#include "tools/gdfpack/pack/pack_files.h"
#include "tools/gdfpack/base/wide_text.h"

namespace gdfpack {

namespace {

// The limit is 268435456 bytes, held in 64 bits to match the size joined from two halves in
// ReadInput.
constexpr std::uint64_t kMaxInputSize = 256u << 20;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The system's text for an error, without its final full stop and line end.
std::string SystemText(DWORD error) {
  WCHAR* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // argument, hence the cast and the LocalFree below. IGNORE_INSERTS is needed because no values
  // are passed for placeholders such as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<WCHAR*>(&text), 0, nullptr);
  std::string message = length && text ? Utf8({text, length}) : std::string();
  if (text) LocalFree(text);
  // System messages usually end in ".\r\n", which would break up a one-line error. "Access is
  // denied.\r\n" becomes "Access is denied".
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  // Codes without a system text still give a usable message, such as "error 5" for code 5.
  if (message.empty()) message = "error " + std::to_string(error);
  return message;
}

// The file's kind in a user's words when it is not a regular file; null
// for a regular file.
const char* KindOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information) {
  // `information` is looked at only for a disk file, so callers may pass a zeroed structure for a
  // pipe or a device.
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
      return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "a folder" : nullptr;
    case FILE_TYPE_CHAR:
      return "a character device";
    case FILE_TYPE_PIPE:
      return "a pipe";
    default:
      return "not a regular file";
  }
}

// Opens `path` for `access` (0: only to ask what it is), a folder too.
HANDLE OpenExisting(const std::string& path, DWORD access) {
  // BACKUP_SEMANTICS is what lets CreateFileW open a folder; without it the open would fail and
  // KindOf could not say "a folder". Sharing everything keeps this handle from blocking other
  // programs that read, write or delete the file. The caller must close the handle.
  return CreateFileW(Wide(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The second code means that a folder on the way is missing. CheckOutput lets that pass as well,
// and the error then comes from creating the temporary file in WriteOutput.
bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
  // What the file is, known before anything is read: a device or pipe
  // could block a read forever.
  HANDLE file = OpenExisting(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot open " + Quoted(path) + ": " + SystemText(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  // File information is asked for only on disk files, as the call is not meant for pipes or
  // devices. Those count as known here and are refused by KindOf just below.
  const bool known =
      GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &information);
  if (!known) {
    *error = "cannot read " + Quoted(path) + ": " + SystemText(GetLastError());
    CloseHandle(file);
    return false;
  }
  if (const char* kind = KindOf(file, information)) {
    *error = "cannot read " + Quoted(path) + ": it is " + kind + ", not a regular file";
    CloseHandle(file);
    return false;
  }
  // The size comes as two 32-bit halves. With a high half of 1 and a low half of 0 it is
  // 4294967296 bytes, which the low half alone would show as 0.
  const std::uint64_t size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  if (size > kMaxInputSize) {
    *error = Quoted(path) + " is too large (more than 256 MiB)";
    CloseHandle(file);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      *error = "cannot read " + Quoted(path) + ": " + SystemText(GetLastError());
      CloseHandle(file);
      return false;
    }
    // A successful read of 0 bytes marks the end of the file.
    if (got == 0) break;
    bytes->append(buffer, got);
    // Tested again because the file is shared for writing and may have grown since its size was
    // taken.
    if (bytes->size() > kMaxInputSize) {
      *error = Quoted(path) + " is too large (more than 256 MiB)";
      CloseHandle(file);
      return false;
    }
  }
  CloseHandle(file);
  return true;
}

bool CheckOutput(const std::string& input, const std::string& output, std::string* error) {
  // Access 0 asks only for attributes, so an output that cannot be opened for reading can still be
  // identified.
  HANDLE target = OpenExisting(output, 0);
  if (target == INVALID_HANDLE_VALUE) {
    // Saved at once, since later system calls may overwrite the last error.
    const DWORD failure = GetLastError();
    if (Missing(failure)) return true;  // a new file
    *error = "cannot write " + Quoted(output) + ": " + SystemText(failure);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION targetInformation = {};
  const bool isDisk = GetFileType(target) == FILE_TYPE_DISK;
  if (isDisk && !GetFileInformationByHandle(target, &targetInformation)) {
    *error = "cannot write " + Quoted(output) + ": " + SystemText(GetLastError());
    CloseHandle(target);
    return false;
  }
  // The result is a string literal or null, so it stays valid after the handle is closed.
  const char* kind = KindOf(target, targetInformation);
  CloseHandle(target);
  if (kind) {
    *error = "refusing to write " + Quoted(output) + ": it is " + kind +
             ", not a regular file; name a new file or an earlier module";
    return false;
  }
  // The same file by whatever name: the same volume and file index.
  HANDLE source = OpenExisting(input, 0);
  // An input that cannot be opened is not taken for the output. ReadFile in the command calls
  // ReadInput first, so an unreadable input has been reported by then.
  if (source == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION sourceInformation = {};
  const bool same =
      GetFileInformationByHandle(source, &sourceInformation) &&
      sourceInformation.dwVolumeSerialNumber == targetInformation.dwVolumeSerialNumber &&
      sourceInformation.nFileIndexHigh == targetInformation.nFileIndexHigh &&
      sourceInformation.nFileIndexLow == targetInformation.nFileIndexLow;
  CloseHandle(source);
  if (same) {
    *error = "refusing to write " + Quoted(output) + ": it is the input " + Quoted(input) +
             " itself, which would be lost; name another output file";
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error) {
  const WideText final = Wide(path);
  // The process id keeps two runs with the same output apart, and the shared folder keeps the
  // final move within one volume.
  const WideText temporary =
      Wide(path + ".gdfpack-" + std::to_string(GetCurrentProcessId()) + ".tmp");
  // CREATE_NEW fails if the name exists, so a file that was already there is neither overwritten
  // nor deleted. Share mode 0 keeps others out until the handle is closed.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + Quoted(path) + ": " + SystemText(GetLastError());
    return false;
  }
  // Holds the first error. Once it is set, the flush and the move are skipped, but the handle is
  // still closed and the temporary file deleted.
  DWORD failure = ERROR_SUCCESS;
  std::size_t done = 0;
  while (failure == ERROR_SUCCESS && done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 1 MiB: 2.5 MiB
    // takes two full pieces and one of half a MiB.
    const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    DWORD put = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr)) {
      failure = GetLastError();
    } else {
      done += put;
    }
  }
  // The data is flushed before the move, so the final name is not given to contents that are still
  // only in the cache.
  if (failure == ERROR_SUCCESS && !FlushFileBuffers(file)) failure = GetLastError();
  // The close always runs, since a file opened without sharing can be neither moved nor deleted
  // while the handle is open. Its own error counts only if none came before.
  if (!CloseHandle(file) && failure == ERROR_SUCCESS) failure = GetLastError();
  // REPLACE_EXISTING lets the move take the place of an earlier module, and WRITE_THROUGH makes
  // the call wait until the move has reached the disk.
  if (failure == ERROR_SUCCESS &&
      !MoveFileExW(temporary.c_str(), final.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = GetLastError();
  }
  if (failure != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());
    *error = "cannot write " + Quoted(path) + ": " + SystemText(failure);
    return false;
  }
  return true;
}

}  // namespace gdfpack
