#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tests/conformance/full_path_cases.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// Runs from the shared table's current folder on a fresh machine and returns
// to the old folder after.
class FullPathTest : public testing::Test {
 protected:
  FullPathTest() : previous_(fs::current_path()) {
    std::string folder;
    EXPECT_TRUE(WindowsToHostPath(full_path_cases::kCurrentFolder, &folder));
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~FullPathTest() override { fs::current_path(previous_); }

  ScopedTestMachine machine_;
  fs::path previous_;
};

TEST_F(FullPathTest, FollowsWindowsRules) {
  for (const full_path_cases::Case& c : full_path_cases::kFullPaths) {
    WCHAR buffer[MAX_PATH];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    LPWSTR filePart = buffer;
    const std::u16string expected(c.full);
    const DWORD length = GetFullPathNameW(c.path, MAX_PATH, buffer, &filePart);
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(std::u16string_view(buffer), expected);
    if (c.filePart) {
      ASSERT_NE(filePart, nullptr);
      EXPECT_EQ(std::u16string_view(filePart), std::u16string_view(c.filePart));
      EXPECT_EQ(filePart, buffer + (expected.size() - std::u16string_view(c.filePart).size()));
    } else {
      EXPECT_EQ(filePart, nullptr);
    }
  }
}

// Wine takes a path that starts with "/" for a host path; Windows roots it on
// the current drive.
TEST_F(FullPathTest, ALoneSlashIsTheCurrentDrivesRoot) {
  WCHAR buffer[16];
  LPWSTR filePart = buffer;
  EXPECT_EQ(GetFullPathNameW(u"/", 16, buffer, &filePart), 3u);
  EXPECT_EQ(std::u16string_view(buffer), u"C:\\");
  EXPECT_EQ(filePart, nullptr);
}

TEST_F(FullPathTest, OutsideDriveCTheCurrentDriveIsZ) {
  fs::current_path("/");
  WCHAR buffer[32];
  EXPECT_EQ(GetFullPathNameW(u"\\tmp", 32, buffer, nullptr), 6u);
  EXPECT_EQ(std::u16string_view(buffer), u"Z:\\tmp");
  EXPECT_EQ(GetFullPathNameW(u"..", 32, buffer, nullptr), 3u);
  EXPECT_EQ(std::u16string_view(buffer), u"Z:\\");
  EXPECT_EQ(GetFullPathNameW(u"C:x", 32, buffer, nullptr), 4u);
  EXPECT_EQ(std::u16string_view(buffer), u"C:\\x");
}

TEST_F(FullPathTest, BufferSizes) {
  const std::u16string_view path = full_path_cases::kSizedPath;
  for (const full_path_cases::SizeCase& c : full_path_cases::kSizes) {
    SCOPED_TRACE(c.size);
    WCHAR buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    LPWSTR filePart = buffer;
    EXPECT_EQ(GetFullPathNameW(path.data(), c.size, c.size ? buffer : nullptr,
                               c.size ? &filePart : nullptr),
              c.returned);
    if (c.written) {
      EXPECT_EQ(std::u16string_view(buffer), path);
      EXPECT_EQ(filePart, buffer + 13);
      if (c.size < 32) {
        EXPECT_EQ(buffer[path.size() + 1], u'#');
      }
    } else {
      EXPECT_EQ(buffer[0], u'#');
      if (c.size) {
        EXPECT_EQ(filePart, nullptr);
      }
    }
  }
}

TEST_F(FullPathTest, Failures) {
  WCHAR buffer[16];
  for (const full_path_cases::FailureCase& c : full_path_cases::kFailures) {
    SetLastError(0);
    EXPECT_EQ(GetFullPathNameW(c.path, 16, buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }

  InjectFault("GetFullPathNameW", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  buffer[0] = u'#';
  EXPECT_EQ(GetFullPathNameW(u"C:\\x", 16, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(buffer[0], u'#');
  InjectFault("GetFullPathNameW", E_FAIL);
  EXPECT_EQ(GetFullPathNameW(u"C:\\x", 16, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(GetFullPathNameW(u"C:\\x", 16, buffer, nullptr), 4u);
}

}  // namespace
}  // namespace standin
