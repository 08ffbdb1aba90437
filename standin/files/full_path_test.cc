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

// How paths are made full, buffer sizes and failures are the conformance
// program's (the full_path_cases tables); here, armed faults.
TEST_F(FullPathTest, ArmedFaults) {
  WCHAR buffer[16];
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
