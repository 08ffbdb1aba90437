/*
 * Checks the working-directory, message-box and sleep calls against the results a Windows caller
 * expects. Each test sets up a ScopedTestMachine before its first call, since settings, the drive
 * C folder and the event log are used through it. Directory tests compare returned sizes and
 * buffer contents. Message-box and sleep tests then read the log back through EventsOfThisRun to
 * see what was recorded, and the box tests also capture stderr, where the box is drawn.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/process/event_log.h"
#include "standin/testing/test_controls.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// Runs the test from a folder of its own and returns to the old one after.
class CurrentDirectoryTest : public testing::Test {
 protected:
  CurrentDirectoryTest() : previous_(fs::current_path()) {}
  // The working directory belongs to the whole process, so it would carry over into later tests.
  // This body runs before the members are destroyed, so the old folder is restored while machine_
  // still exists.
  ~CurrentDirectoryTest() override { fs::current_path(previous_); }

  ScopedTestMachine machine_;
  fs::path previous_;
};

// The log's entries after the one that marks where this process's run began.
std::vector<MachineEvent> EventsOfThisRun() {
  std::vector<MachineEvent> events = ReadEvents();
  // ASSERT macros need a void function, hence ADD_FAILURE and an early return. The empty check
  // must come first, as front() on an empty vector is undefined.
  if (events.empty() || events.front().kind != "Run") {
    ADD_FAILURE() << "the log does not begin with the start of the run";
    return events;
  }
  events.erase(events.begin());
  return events;
}

TEST_F(CurrentDirectoryTest, SizesFollowWindows) {
  const fs::path folder = fs::path(DriveCFolder()) / "Games" / "Caf\xC3\xA9";
  fs::create_directories(folder);
  fs::current_path(folder);
  const std::u16string expected = u"C:\\Games\\Caf\u00E9";
  // 13 units: é is two bytes in the UTF-8 folder name but one unit here, so a length counted in
  // bytes would be one too large.
  const DWORD length = static_cast<DWORD>(expected.size());

  // Too small (or no buffer): the size needed with the terminator, and the
  // buffer untouched.
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), length + 1);
  WCHAR buffer[64];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // Room for 13 units holds the text but not its terminator, so this still counts as too small and
  // gives 14.
  EXPECT_EQ(GetCurrentDirectoryW(length, buffer), length + 1);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(buffer[length - 1], u'#');

  // Large enough: the length without the terminator.
  EXPECT_EQ(GetCurrentDirectoryW(length + 1, buffer), length);
  // The view ends at the first zero, so among the '#' filling this also proves the terminator was
  // written.
  EXPECT_EQ(std::u16string_view(buffer), expected);
  EXPECT_EQ(GetCurrentDirectoryW(64, buffer), length);
  EXPECT_EQ(std::u16string_view(buffer), expected);
}

TEST_F(CurrentDirectoryTest, OutsideDriveCIsOnZ) {
  fs::current_path("/");
  WCHAR buffer[8];
  EXPECT_EQ(GetCurrentDirectoryW(8, buffer), 3u);
  EXPECT_EQ(std::u16string_view(buffer), u"Z:\\");

  fs::current_path(DriveCFolder());
  EXPECT_EQ(GetCurrentDirectoryW(8, buffer), 3u);
  EXPECT_EQ(std::u16string_view(buffer), u"C:\\");
}

TEST_F(CurrentDirectoryTest, ArmedFaultFails) {
  // The armed result wraps the Win32 code, and GetLastError must give back the bare code.
  InjectFault("GetCurrentDirectoryW", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  WCHAR buffer[8] = {u'#', 0};
  SetLastError(0);
  EXPECT_EQ(GetCurrentDirectoryW(8, buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(buffer[0], u'#');
  // A path too long for 8 units yields the needed size instead of a length; both are above zero.
  EXPECT_GT(GetCurrentDirectoryW(8, buffer), 0u);  // only once
}

TEST(MessageBoxTest, DrawsRecordsAndReturnsAtOnce) {
  ScopedTestMachine machine;
  testing::internal::CaptureStderr();
  const int result = MessageBoxW(nullptr, u"Installation failed.\nCode 0x80004005\tsee log",
                                 u"Spiel \u00DCbung", MB_OK | MB_ICONERROR);
  const std::string drawn = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, IDOK);

  // The literal is split because "b" is a hex digit and would be read as part of the \x9C escape.
  EXPECT_NE(drawn.find("Spiel \xC3\x9C"
                       "bung"),
            std::string::npos)
      << drawn;
  EXPECT_NE(drawn.find("Installation failed."), std::string::npos) << drawn;
  // The drawing shows the tab as four spaces, while the log keeps the tab itself.
  EXPECT_NE(drawn.find("Code 0x80004005    see log"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("\xE2\x94\x8C"), std::string::npos) << drawn;  // ┌ frame corner
  // Every row of the frame is as wide as the others.
  std::size_t rows = 0;
  std::size_t width = std::string::npos;
  for (std::size_t start = 0; start < drawn.size();) {
    const std::size_t end = drawn.find('\n', start);
    // Frame characters take several bytes in UTF-8, so widths are compared in UTF-16 units.
    const std::u16string row = Utf8ToUtf16(drawn.substr(start, end - start));
    if (width == std::string::npos) width = row.size();
    EXPECT_EQ(row.size(), width) << Utf16ToUtf8(row);
    ++rows;
    start = end + 1;
  }
  EXPECT_EQ(rows, 7u);  // top, caption, rule, two lines of text, button, bottom

  const std::vector<MachineEvent> events = EventsOfThisRun();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "MessageBox");
  EXPECT_EQ(events[0].caption,
            "Spiel \xC3\x9C"
            "bung");
  EXPECT_EQ(events[0].text, "Installation failed.\nCode 0x80004005\tsee log");
}

TEST(MessageBoxTest, UntitledBoxAndFault) {
  ScopedTestMachine machine;
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
  InjectFault("MessageBoxW", E_FAIL);
  EXPECT_EQ(MessageBoxW(nullptr, u"not shown", u"x", MB_OK), 0);
  const std::string drawn = testing::internal::GetCapturedStderr();
  EXPECT_EQ(drawn.find("not shown"), std::string::npos);

  const std::vector<MachineEvent> events = EventsOfThisRun();
  // One entry for two calls: the faulted box is neither drawn nor recorded.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].caption, "Error");
  EXPECT_EQ(events[0].text, "");
}

TEST(SleepTest, SkippedPauseIsStillRecorded) {
  MachineSettings settings;
  settings.skipPause = true;
  ScopedTestMachine machine(settings);
  Sleep(24 * 60 * 60 * 1000);  // a day: returns only because it is skipped
  Sleep(0);
  const std::vector<MachineEvent> events = EventsOfThisRun();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, "Sleep");
  EXPECT_EQ(events[0].text, "86400000");
  EXPECT_EQ(events[0].caption, "");
  EXPECT_EQ(events[1].text, "0");
}

TEST(SleepTest, RealPauseIsRecorded) {
  ScopedTestMachine machine;
  // Without this check, a default that skipped pauses would go unnoticed, because the elapsed time
  // is not measured.
  ASSERT_FALSE(ReadSettings().skipPause);
  Sleep(2);
  const std::vector<MachineEvent> events = EventsOfThisRun();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "Sleep");
  EXPECT_EQ(events[0].text, "2");
}

}  // namespace
}  // namespace standin
