#include "standin/files/file_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

struct NameCase {
  const char16_t* path;
  DWORD error;
};

// Each name as the final name (file_names_cases::kNames) is the conformance
// program's, through this resolution and every file function; here, whole
// paths.
TEST(FilePathTest, ResolvesWholePathsAsWindowsDoes) {
  ScopedTestMachine machine;
  const NameCase cases[] = {
      // Refused characters on the way; devices as the final name only.
      {u"C:\\x?\\b\\c.lnk", ERROR_INVALID_NAME},
      {u"C:\\x\\a<b\\CON", ERROR_INVALID_NAME},
      {u"C:\\x\\aux\\b.lnk", ERROR_SUCCESS},
      {u"C:\\x\\CONIN$\\b", ERROR_SUCCESS},
      // A colon would name a stream; the simulated drives keep none.
      {u"C:\\x\\a:b", ERROR_INVALID_NAME},
      {u"C:\\x\\Part 2: Return.lnk", ERROR_INVALID_NAME},
      {u"C:\\x:y\\b.lnk", ERROR_INVALID_NAME},
      {u"\\\\?\\C:\\x\\a:b", ERROR_INVALID_NAME},
      // The drive prefix is not a name.
      {u"c:/x/y", ERROR_SUCCESS},
      {u"Q:\\x", ERROR_PATH_NOT_FOUND},
      {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      // "\\?\": as written, devices included, but never "." or "..".
      {u"\\\\?\\C:\\x\\NUL", ERROR_SUCCESS},
      {u"\\\\?\\C:\\x\\q.", ERROR_SUCCESS},
      {u"\\\\?\\C:\\x\\a<b", ERROR_INVALID_NAME},
      {u"\\\\?\\C:\\x\\a\x01", ERROR_INVALID_NAME},
      {u"\\\\?\\C:\\x\\..\\y", ERROR_INVALID_NAME},
      {u"\\\\?\\C:\\x\\.\\y", ERROR_INVALID_NAME},
      {u"\\\\?\\C:/x/y", ERROR_PATH_NOT_FOUND},
      {u"\\\\?\\C:\\x\\\\y", ERROR_INVALID_NAME},
      {u"\\\\?\\UNC\\server\\share", ERROR_BAD_NETPATH},
      {u"\\\\?\\x", ERROR_PATH_NOT_FOUND},
  };
  for (const NameCase& c : cases) {
    ResolvedFilePath resolved;
    EXPECT_EQ(ResolveFilePath(c.path, &resolved), c.error) << Utf16ToUtf8(c.path);
  }

  const std::string driveC = fs::path(DriveCFolder()).lexically_normal().string();
  ResolvedFilePath resolved;
  ASSERT_EQ(ResolveFilePath(u"\\\\?\\C:\\x\\q. ", &resolved), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(resolved.full, u"\\\\?\\C:\\x\\q. ");
  EXPECT_EQ(fs::path(resolved.host).lexically_normal().string(), driveC + "/x/q. ");
  ASSERT_EQ(ResolveFilePath(u"C:\\x\\..\\y.\\q. ", &resolved), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(resolved.full, u"C:\\y\\q");
  EXPECT_EQ(fs::path(resolved.host).lexically_normal().string(), driveC + "/y/q");
}

// A folder of a device's name can only be made as written; then it is a
// folder like any other on the way to a file.  (That every file function
// refuses the names is the conformance program's.)
TEST(FilePathTest, AFolderOfADevicesNameIsMadeOnlyAsWritten) {
  ScopedTestMachine machine;
  const fs::path folder = fs::path(DriveCFolder()) / "Links";
  fs::create_directories(folder);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"\\\\?\\C:\\Links\\AUX", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(folder / "AUX"));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\Links\\AUX\\sub", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(folder / "AUX" / "sub"));
  CoUninitialize();
}

}  // namespace
}  // namespace standin
