#include "standin/files/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

class PathsTest : public testing::Test {
 protected:
  void SetUp() override {
    driveC_ = DriveCFolder();
    fs::create_directories(driveC_ + "/Games/My Game/Data");
    std::ofstream(driveC_ + "/Games/My Game/Data/Level1.BIN") << "x";
  }

  // The host path for `windowsPath`, or "(failed)".
  static std::string Host(std::u16string_view windowsPath) {
    std::string host;
    return WindowsToHostPath(windowsPath, &host) ? host : "(failed)";
  }

  ScopedTestMachine machine_;
  std::string driveC_;
};

TEST_F(PathsTest, ExistingComponentsMatchWithoutRegardToCase) {
  const std::string file = driveC_ + "/Games/My Game/Data/Level1.BIN";
  EXPECT_EQ(Host(u"C:\\Games\\My Game\\Data\\Level1.BIN"), file);
  EXPECT_EQ(Host(u"c:\\GAMES\\my game\\data\\level1.bin"), file);
  EXPECT_EQ(Host(u"C:/games/MY GAME/Data/LEVEL1.bin"), file);
  EXPECT_EQ(Host(u"C:\\\\games\\/my game\\data\\\\"), driveC_ + "/Games/My Game/Data");
  EXPECT_EQ(Host(u"C:\\"), driveC_);
  EXPECT_EQ(Host(u"c:/"), driveC_);
}

TEST_F(PathsTest, MissingComponentsKeepTheirSpelling) {
  EXPECT_EQ(Host(u"C:\\games\\New Folder\\Sub\\File.TXT"),
            driveC_ + "/Games/New Folder/Sub/File.TXT");
  // Below a file nothing exists either.
  EXPECT_EQ(Host(u"C:\\games\\my game\\data\\level1.bin\\inner"),
            driveC_ + "/Games/My Game/Data/Level1.BIN/inner");
}

TEST_F(PathsTest, ExactSpellingIsPreferred) {
  fs::create_directories(driveC_ + "/Twins/Save");
  fs::create_directories(driveC_ + "/Twins/save");
  EXPECT_EQ(Host(u"C:\\twins\\Save"), driveC_ + "/Twins/Save");
  EXPECT_EQ(Host(u"C:\\twins\\save"), driveC_ + "/Twins/save");
  // Neither spelling exact: the first in byte order, every time.
  EXPECT_EQ(Host(u"C:\\twins\\SAVE"), driveC_ + "/Twins/Save");
}

TEST_F(PathsTest, DotsResolveBeforeLookup) {
  EXPECT_EQ(Host(u"C:\\Games\\.\\Nowhere\\..\\my game\\.\\data"), driveC_ + "/Games/My Game/Data");
  EXPECT_EQ(Host(u"C:\\Games\\.."), driveC_);
  EXPECT_EQ(Host(u"C:\\Games\\...\\x"), driveC_ + "/Games/.../x");  // "..." is a name
  EXPECT_EQ(Host(u"C:\\.."), "(failed)");
  EXPECT_EQ(Host(u"C:\\Games\\..\\..\\Windows"), "(failed)");
  EXPECT_EQ(Host(u"Z:\\.."), "(failed)");
  EXPECT_EQ(Host(u"Z:\\tmp\\..\\.."), "(failed)");
}

TEST_F(PathsTest, PathsThatAreNotAbsoluteOnAKnownDriveFail) {
  for (std::u16string_view path :
       {std::u16string_view(u"Games\\x"), std::u16string_view(u"\\Games"),
        std::u16string_view(u"C:"), std::u16string_view(u"C:Games"),
        std::u16string_view(u"D:\\Games"), std::u16string_view(u"\\\\server\\share\\x"),
        std::u16string_view(u""), std::u16string_view(u"C:\\a\0b", 6)}) {
    EXPECT_EQ(Host(path), "(failed)") << path.size();
  }
}

TEST_F(PathsTest, DriveZIsTheHostRoot) {
  EXPECT_EQ(Host(u"Z:\\"), "/");
  EXPECT_EQ(Host(u"z:/"), "/");
  // The machine folder itself is on the host, reached through Z: in any case.
  fs::create_directories(machine_.folder() + "/Extra/Inner");
  std::u16string viaZ = HostToWindowsPath(machine_.folder() + "/Extra/Inner");
  ASSERT_EQ(viaZ.substr(0, 3), u"Z:\\");
  for (char16_t& unit : viaZ) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 0x20);
  }
  EXPECT_EQ(Host(viaZ), machine_.folder() + "/Extra/Inner");
}

TEST_F(PathsTest, NonAsciiNames) {
  fs::create_directories(driveC_ +
                         "/\xC3\x9C"
                         "bung");                                         // Übung
  fs::create_directories(driveC_ + "/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B");  // Игры
  fs::create_directories(
      driveC_ +
      "/\xCE\xA0\xCE\xB1\xCE\xB9\xCF\x87\xCE\xBD\xCE\xAF\xCE\xB4\xCE\xB9\xCE\xB1");  // Παιχνίδια
  EXPECT_EQ(Host(u"C:\\\u00FCBUNG"), driveC_ +
                                         "/\xC3\x9C"
                                         "bung");
  EXPECT_EQ(Host(u"C:\\\u0438\u0433\u0440\u044B\\new"),
            driveC_ + "/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B/new");
  EXPECT_EQ(Host(u"C:\\\u03A0\u0391\u0399\u03A7\u039D\u038A\u0394\u0399\u0391"),
            driveC_ + "/\xCE\xA0\xCE\xB1\xCE\xB9\xCF\x87\xCE\xBD\xCE\xAF\xCE\xB4\xCE\xB9\xCE\xB1");
  EXPECT_EQ(Host(u"C:\\\U0001F3AE"), driveC_ + "/\xF0\x9F\x8E\xAE");
}

TEST_F(PathsTest, HostNamesThatAreNotUtf8SurviveTheRoundTrip) {
  const std::string odd = driveC_ + "/odd\xFF\xC3";
  fs::create_directories(odd);
  const std::u16string windows = HostToWindowsPath(odd);
  EXPECT_EQ(windows, u"C:\\odd\xDCFF\xDCC3");
  EXPECT_EQ(Host(windows), odd);
  EXPECT_EQ(Host(u"C:\\ODD\xDCFF\xDCC3"), odd);
  EXPECT_EQ(Host(u"C:\\odd\xDCFF\xDCE3"), driveC_ + "/odd\xFF\xE3");  // bytes never fold
}

TEST_F(PathsTest, HostToWindowsPath) {
  EXPECT_EQ(HostToWindowsPath(driveC_), u"C:\\");
  EXPECT_EQ(HostToWindowsPath(driveC_ + "/"), u"C:\\");
  EXPECT_EQ(HostToWindowsPath(driveC_ + "/Games/My Game"), u"C:\\Games\\My Game");
  std::u16string sibling = u"Z:" + Utf8ToUtf16(driveC_ + "x/y");  // not below drive_c
  for (char16_t& unit : sibling) {
    if (unit == u'/') unit = u'\\';
  }
  EXPECT_EQ(HostToWindowsPath(driveC_ + "x/y"), sibling);
  EXPECT_EQ(HostToWindowsPath("/usr/share/doc"), u"Z:\\usr\\share\\doc");
  EXPECT_EQ(HostToWindowsPath("/"), u"Z:\\");
  EXPECT_EQ(HostToWindowsPath("/caf\xC3\xA9"), u"Z:\\caf\u00E9");
}

TEST_F(PathsTest, DriveCIsFoundThroughALinkedMachineFolder) {
  // The host reports resolved paths (getcwd); the machine may be named
  // through a link.
  const std::string link = machine_.folder() + "-link";
  ASSERT_EQ(symlink(machine_.folder().c_str(), link.c_str()), 0);
  UseMachineFolder(link);
  const std::string resolved = fs::canonical(machine_.folder()).string();
  EXPECT_EQ(HostToWindowsPath(resolved + "/drive_c/Games"), u"C:\\Games");
  EXPECT_EQ(HostToWindowsPath(link + "/drive_c/Games"), u"C:\\Games");
  UseMachineFolder(machine_.folder());
  unlink(link.c_str());
}

}  // namespace
}  // namespace standin
