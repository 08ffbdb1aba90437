#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/drive_c.h"
#include "standin/testing/test_controls.h"

namespace {

// What CreateFileW reports, as Windows does (Wine agrees), for a file that is
// not there: ERROR_FILE_NOT_FOUND when only the file is missing,
// ERROR_PATH_NOT_FOUND when a folder on the way is missing or is a file,
// whatever the disposition; and for one that is: ERROR_FILE_EXISTS to
// CREATE_NEW, a file or a folder, and ERROR_ACCESS_DENIED for a folder
// opened as a file.
TEST(CreateFileW, MissingOrPresentFileOrFolder) {
  standin::ScopedTestMachine machine;
  const std::string driveC = standin::DriveCFolder();
  std::filesystem::create_directories(driveC + "/Games");
  std::ofstream(driveC + "/Games/file.txt") << "x";
  const struct {
    const char16_t* path;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {u"C:\\Games\\missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {u"C:\\Games\\Absent\\missing.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"C:\\Games\\file.txt\\missing.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"C:\\Games\\Absent\\missing.txt", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"C:\\Games\\Absent\\missing.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"C:\\Games\\Absent\\missing.txt", CREATE_NEW, ERROR_PATH_NOT_FOUND},
      {u"C:\\Games\\file.txt", CREATE_NEW, ERROR_FILE_EXISTS},
      {u"C:\\Games", CREATE_NEW, ERROR_FILE_EXISTS},
      {u"C:\\Games", OPEN_ALWAYS, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    const HANDLE file = CreateFileW(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    const std::string what = standin::Utf16ToUtf8(c.path) + " " + std::to_string(c.disposition);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << what;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    EXPECT_EQ(error, c.error) << what;
  }
}

}  // namespace
