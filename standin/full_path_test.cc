#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "standin/machine.h"
#include "standin/test_controls.h"
#include "standin/unicode.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// Runs from C:\Games\Bin of a fresh machine and returns to the old folder after.
class FullPathTest : public testing::Test {
 protected:
  FullPathTest() : previous_(fs::current_path()) {
    const fs::path folder = fs::path(DriveCFolder()) / "Games" / "Bin";
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~FullPathTest() override { fs::current_path(previous_); }

  ScopedTestMachine machine_;
  fs::path previous_;
};

struct FullPathCase {
  const char16_t* path;
  const char16_t* full;
  const char16_t* filePart;  // nullptr: no final component
};

TEST_F(FullPathTest, FollowsWindowsRules) {
  const FullPathCase cases[] = {
      {u"game.exe", u"C:\\Games\\Bin\\game.exe", u"game.exe"},
      {u".", u"C:\\Games\\Bin", u"Bin"},
      {u"..", u"C:\\Games", u"Games"},
      {u"..\\..\\..\\..\\x", u"C:\\x", u"x"},
      {u"sub/dir\\file.txt", u"C:\\Games\\Bin\\sub\\dir\\file.txt", u"file.txt"},
      {u"sub\\", u"C:\\Games\\Bin\\sub\\", nullptr},
      {u".\\", u"C:\\Games\\Bin\\", nullptr},
      {u"C:\\Games\\Bin\\game.exe", u"C:\\Games\\Bin\\game.exe", u"game.exe"},
      {u"c:\\x", u"c:\\x", u"x"},
      {u"C:\\a\\\\b//c", u"C:\\a\\b\\c", u"c"},
      {u"C:\\a\\.\\b\\.", u"C:\\a\\b", u"b"},
      {u"C:\\a\\b\\..", u"C:\\a", u"a"},
      {u"C:\\a\\b\\..\\", u"C:\\a\\", nullptr},
      {u"C:\\a\\..", u"C:\\", nullptr},
      {u"C:\\..\\..", u"C:\\", nullptr},
      // A name before a separator loses one trailing dot; the final name
      // loses all its trailing dots and spaces.
      {u"C:\\a.\\b. ", u"C:\\a\\b", u"b"},
      {u"C:\\a\\b..\\c", u"C:\\a\\b.\\c", u"c"},
      {u"C:\\a\\b\\...\\c", u"C:\\a\\b\\..\\c", u"c"},
      {u"C:\\a\\...", u"C:\\a\\", nullptr},
      {u"C:\\a\\ b", u"C:\\a\\ b", u" b"},
      // Drive-relative and rooted paths.
      {u"C:foo", u"C:\\Games\\Bin\\foo", u"foo"},
      {u"c:foo", u"C:\\Games\\Bin\\foo", u"foo"},
      {u"D:foo", u"D:\\foo", u"foo"},
      {u"D:", u"D:\\", nullptr},
      {u"\\foo", u"C:\\foo", u"foo"},
      {u"/", u"C:\\", nullptr},
      // Network paths keep their share.
      {u"\\\\server\\share\\a\\..\\..\\b", u"\\\\server\\share\\b", u"b"},
      {u"//server/share/x", u"\\\\server\\share\\x", u"x"},
      {u"\\\\server\\share", u"\\\\server\\share", u"share"},
      {u"\\\\server\\share\\..", u"\\\\server\\share\\", nullptr},
      {u"\\\\server", u"\\\\server", nullptr},
      // Devices.
      {u"C:\\x\\con.txt", u"\\\\.\\con", nullptr},
      {u"NUL", u"\\\\.\\NUL", nullptr},
      {u"C:\\x\\com1", u"\\\\.\\com1", nullptr},
      {u"C:\\x\\conx", u"C:\\x\\conx", u"conx"},
      {u"C:\\Sp\u00E9l\\\xD83C\xDFAE.exe", u"C:\\Sp\u00E9l\\\xD83C\xDFAE.exe", u"\xD83C\xDFAE.exe"},
  };
  for (const FullPathCase& c : cases) {
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    LPWSTR filePart = buffer;
    const std::u16string expected(c.full);
    const DWORD length = GetFullPathNameW(c.path, 64, buffer, &filePart);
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
  const char16_t* path = u"C:\\Games\\Bin\\game.exe";  // 21 units
  WCHAR buffer[32];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  LPWSTR filePart = buffer;

  // Too small: the size needed with the terminator; the buffer is left.
  EXPECT_EQ(GetFullPathNameW(path, 21, buffer, &filePart), 22u);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(filePart, nullptr);
  EXPECT_EQ(GetFullPathNameW(path, 0, nullptr, nullptr), 22u);

  // Just large enough: the length without the terminator.
  EXPECT_EQ(GetFullPathNameW(path, 22, buffer, &filePart), 21u);
  EXPECT_EQ(std::u16string_view(buffer), path);
  EXPECT_EQ(filePart, buffer + 13);
  EXPECT_EQ(buffer[22], u'#');
}

TEST_F(FullPathTest, Failures) {
  WCHAR buffer[16];
  SetLastError(0);
  EXPECT_EQ(GetFullPathNameW(u"", 16, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(GetFullPathNameW(nullptr, 16, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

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
