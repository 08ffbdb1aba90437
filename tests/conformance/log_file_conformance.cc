// What the run log relies on: FormatMessageW's text for a system error,
// CreateFileW refusing a folder and a missing folder, and a file opened for
// reading and appending: new or existing, a disk file, read from its start,
// written at its end.
#include <cstring>

#include "tests/conformance/conformance.h"

namespace {

constexpr DWORD kLogAccess = GENERIC_READ | FILE_APPEND_DATA;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE OpenForLog(const WCHAR* path, DWORD disposition) {
  return CreateFileW(path, kLogAccess, kShare, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

CONFORMANCE_TEST(format_message_system_text) {
  WCHAR text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                ERROR_ACCESS_DENIED, 0, text, 512, nullptr);
  ok(length > 2 && length < 512, "ERROR_ACCESS_DENIED: length %u\n", static_cast<unsigned>(length));
  if (length > 2 && length < 512) {
    ok(text[length - 2] == W('\r') && text[length - 1] == W('\n') && text[length] == 0,
       "the text ends with a line end: %s\n", conformance::Narrow(text).c_str());
  }
  length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          ERROR_FILE_NOT_FOUND, 0, text, 512, nullptr);
  ok(length > 2, "ERROR_FILE_NOT_FOUND: length %u\n", static_cast<unsigned>(length));

  SetLastError(0);
  length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          0x2000F00Du, 0, text, 512, nullptr);
  ok(length == 0, "a code without a message: length %u\n", static_cast<unsigned>(length));
  ok(GetLastError() == ERROR_MR_MID_NOT_FOUND, "a code without a message: error %u\n",
     static_cast<unsigned>(GetLastError()));
}

CONFORMANCE_TEST(create_file_refusals) {
  SetLastError(0);
  HANDLE file = OpenForLog(conformance::DataFolder(), OPEN_ALWAYS);
  ok(file == INVALID_HANDLE_VALUE, "a folder is opened\n");
  ok(GetLastError() == ERROR_ACCESS_DENIED, "a folder: error %u\n",
     static_cast<unsigned>(GetLastError()));
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);

  const conformance::WideString missing =
      conformance::DataPath(W("no-such-folder")) + W("\\log.txt");
  file = OpenForLog(missing.c_str(), OPEN_ALWAYS);
  ok(file == INVALID_HANDLE_VALUE, "a file in a missing folder is opened\n");
  ok(GetLastError() == ERROR_PATH_NOT_FOUND, "a missing folder: error %u\n",
     static_cast<unsigned>(GetLastError()));
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

CONFORMANCE_TEST(create_file_read_and_append) {
  const conformance::WideString path = conformance::OwnDataPath(W("log-append.txt"));
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ok(file != INVALID_HANDLE_VALUE, "the file is not made: error %u\n",
     static_cast<unsigned>(GetLastError()));
  if (file == INVALID_HANDLE_VALUE) return;
  CloseHandle(file);

  SetLastError(1234);
  file = OpenForLog(path.c_str(), OPEN_ALWAYS);
  ok(file != INVALID_HANDLE_VALUE, "the empty file is not opened\n");
  if (file == INVALID_HANDLE_VALUE) return;
  ok(GetLastError() == ERROR_ALREADY_EXISTS, "OPEN_ALWAYS on a file there: error %u\n",
     static_cast<unsigned>(GetLastError()));
  ok(GetFileType(file) == FILE_TYPE_DISK, "type %u\n", static_cast<unsigned>(GetFileType(file)));
  DWORD high = 7;
  ok(GetFileSize(file, &high) == 0 && high == 0, "an empty file's size\n");
  DWORD written = 0;
  ok(WriteFile(file, "abcd", 4, &written, nullptr) && written == 4, "written %u\n",
     static_cast<unsigned>(written));
  CloseHandle(file);

  file = OpenForLog(path.c_str(), OPEN_ALWAYS);
  ok(file != INVALID_HANDLE_VALUE, "the file is not opened again\n");
  if (file == INVALID_HANDLE_VALUE) return;
  ok(GetFileSize(file, nullptr) == 4, "size %u\n",
     static_cast<unsigned>(GetFileSize(file, nullptr)));
  char start[2] = {0, 0};
  DWORD read = 0;
  ok(ReadFile(file, start, 2, &read, nullptr) && read == 2 && start[0] == 'a' && start[1] == 'b',
     "read %u from the start\n", static_cast<unsigned>(read));
  // Appending writes at the end, after the read as before it.
  ok(WriteFile(file, "ef", 2, &written, nullptr) && written == 2, "appended %u\n",
     static_cast<unsigned>(written));
  CloseHandle(file);

  file = CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  ok(file != INVALID_HANDLE_VALUE, "the file is not opened for reading\n");
  if (file == INVALID_HANDLE_VALUE) return;
  char all[8] = {};
  ok(ReadFile(file, all, 8, &read, nullptr) && read == 6 && std::memcmp(all, "abcdef", 6) == 0,
     "the file holds %u bytes: %.6s\n", static_cast<unsigned>(read), all);
  CloseHandle(file);
}
