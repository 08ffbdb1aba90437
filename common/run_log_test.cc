#include "common/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "standin/base/unicode.h"
#include "standin/testing/test_controls.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The log's text as UTF-8: UTF-16LE after its byte order mark, else as it is.
std::string ReadLog(const fs::path& path) {
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return bytes;
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return standin::Utf16ToUtf8(units);
}

// The Windows form of a host path, for the stand-in's file calls.
std::u16string WindowsPath(const fs::path& host) {
  return standin::Utf8ToUtf16("Z:" + host.string());
}

class RunLogTest : public testing::Test {
 protected:
  explicit RunLogTest(const standin::MachineSettings& settings = {}) : machine_(settings) {
    char pattern[] = "/tmp/quorvane-run-log-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  ~RunLogTest() override {
    CloseRunLog(0);
    standin::ClearFaults();
    fs::remove_all(folder_);
  }
  void Open(const fs::path& path) { OpenRunLog(WindowsPath(path).c_str()); }

  standin::ScopedTestMachine machine_;
  fs::path folder_;
};

TEST_F(RunLogTest, OffCallsNothingOnThePlatform) {
  standin::RecordCallSites(true);
  standin::ResetCallSitesSeen();
  LogStep(W("Step %s %d"), W("text"), 7);
  LogResult(E_ACCESSDENIED, W("Step"));
  LogLastError(W("Step"));
  LogInstanceId(GUID_NULL, W("where"));
  CloseRunLog(1);
  const std::vector<std::string> seen = standin::CallSitesSeen();
  standin::RecordCallSites(false);
  EXPECT_FALSE(RunLogIsOn());
  EXPECT_TRUE(seen.empty()) << "first call: " << seen.front();
}

TEST_F(RunLogTest, NewFileIsUtf16WithByteOrderMarkHeaderStepsAndExitStatus) {
  const fs::path log = folder_ / "log.txt";
  Open(log);
  ASSERT_TRUE(RunLogIsOn());
  LogStep(W("Task shortcut %s saved"), W("Ostrý 游戏 🎮"));
  LogResult(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), W("Key %s"), W("HKLM\\Software"));
  const GUID id = {0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};
  LogInstanceId(id, W("found in WMI"));
  CloseRunLog(1);
  EXPECT_FALSE(RunLogIsOn());

  const std::string bytes = ReadBytes(log);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.substr(2, 2), std::string("=\0", 2))
      << "no blank line before a new file's header";
  const std::string text = ReadLog(log);
  for (const char* expected :
       {"==== Quorvane 1.0.0.0, ", "\r\nCommand line: ", "\r\nWindows: 6.1 build 7601 ",
        "\r\nProcess: 64-bit, not under WOW64; administrator rights: yes\r\n",
        "\r\nCurrent directory: ", "  Task shortcut Ostrý 游戏 🎮 saved\r\n",
        "  Key HKLM\\Software: 0x80070005 Access is denied.\r\n",
        "  Instance ID {F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}: found in WMI\r\n",
        "  Exit status 1\r\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\n" << text;
  }
}

TEST_F(RunLogTest, ResultsCarryTheSystemsText) {
  struct Case {
    HRESULT result;
    const char* expected;
  } cases[] = {
      {S_OK, ": 0x00000000 The operation completed successfully.\r\n"},
      {S_FALSE, ": 0x00000001 (S_FALSE, a success)\r\n"},
      {E_FAIL, ": 0x80004005 Unspecified error\r\n"},
      {REGDB_E_CLASSNOTREG, ": 0x80040154 Class not registered\r\n"},
      {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
       ": 0x8007007E The specified module could not be found.\r\n"},
      {static_cast<HRESULT>(0x8004100Eu),
       ": 0x8004100E (the system has no text for it; WMI's WBEM_E_INVALID_NAMESPACE)\r\n"},
      {static_cast<HRESULT>(0x80041234u), ": 0x80041234 (the system has no text for it)\r\n"},
  };
  const fs::path log = folder_ / "results.txt";
  Open(log);
  for (const Case& c : cases) LogResult(c.result, W("Step"));
  CloseRunLog(0);
  const std::string text = ReadLog(log);
  for (const Case& c : cases) {
    EXPECT_NE(text.find(std::string("  Step") + c.expected), std::string::npos)
        << c.expected << "\n"
        << text;
  }
}

TEST_F(RunLogTest, LastErrorIsLeftAsTheStepLeftIt) {
  const fs::path log = folder_ / "log.txt";
  SetLastError(1234);
  Open(log);
  EXPECT_EQ(GetLastError(), 1234u);
  LogLastError(W("Module %s: not loaded"), W("m.dll"));
  LogResult(E_FAIL, W("Step"));
  EXPECT_EQ(GetLastError(), 1234u);
  CloseRunLog(0);
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_NE(ReadLog(log).find("Module m.dll: not loaded: 0x800704D2 "), std::string::npos);
}

TEST_F(RunLogTest, AppendingKeepsTheFilesEncoding) {
  struct Case {
    const char* name;
    std::string before;
    bool utf16;
  } cases[] = {
      {"utf16.txt",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0",
                   8),
       true},
      {"ansi.txt", "The installer's own line\r\n", false},
      {"utf8.txt",
       "\xEF\xBB\xBF"
       "Ostrý\r\n",
       false},
      // Cut inside a unit by a full disk: brought back in step.
      {"odd.txt",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path log = folder_ / c.name;
    std::ofstream(log, std::ios::binary) << c.before;
    Open(log);
    LogStep(W("Step Ostrý"));
    CloseRunLog(0);
    const std::string bytes = ReadBytes(log);
    ASSERT_EQ(bytes.substr(0, c.before.size()), c.before) << "what was there is kept";
    const std::string added = bytes.substr(c.before.size() + (c.before.size() % 2 && c.utf16));
    if (c.utf16) {
      EXPECT_EQ(added.find("\xFF\xFE"), std::string::npos) << "a second byte order mark";
      EXPECT_EQ(added.substr(0, 4), std::string("\r\0\n\0", 4)) << "a blank line between runs";
      EXPECT_NE(ReadLog(log).find("  Step Ostrý\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(added.substr(0, 7), "\r\n==== ");
      EXPECT_NE(added.find("  Step Ostrý\r\n"), std::string::npos) << added;
    }
  }
}

TEST_F(RunLogTest, WhatCannotBeWrittenLeavesTheLogOffAndTheFileAsItWas) {
  const fs::path readOnly = folder_ / "read-only.txt";
  std::ofstream(readOnly) << "kept";
  chmod(readOnly.c_str(), 0444);
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  struct Case {
    const char* what;
    std::u16string path;
  } cases[] = {
      {"a folder", WindowsPath(folder_)},
      {"a missing folder", WindowsPath(folder_ / "missing" / "log.txt")},
      {"a FIFO", WindowsPath(fifo)},
      {"a device", u"Z:\\dev\\null"},
      {"a full device", u"Z:\\dev\\full"},
      {"a device name", u"NUL"},
      {"an empty name", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenRunLog(c.path.c_str());
    EXPECT_FALSE(RunLogIsOn());
    LogStep(W("Step"));
    CloseRunLog(0);
  }
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Root writes whatever the mode says; the file's mode means nothing then.
  if (geteuid() != 0) {
    Open(readOnly);
    EXPECT_FALSE(RunLogIsOn());
    EXPECT_EQ(ReadBytes(readOnly), "kept");
  }
}

TEST_F(RunLogTest, FullDiskEndsTheLogQuietly) {
  const fs::path log = folder_ / "log.txt";
  Open(log);
  ASSERT_TRUE(RunLogIsOn());
  const std::string header = ReadBytes(log);
  standin::InjectFault("WriteFile", HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  LogStep(W("Step"));
  EXPECT_FALSE(RunLogIsOn());
  LogStep(W("Later step"));
  CloseRunLog(1);
  EXPECT_EQ(ReadBytes(log), header);
}

TEST_F(RunLogTest, AnotherLogReplacesTheFirst) {
  Open(folder_ / "first.txt");
  Open(folder_ / "second.txt");
  LogStep(W("Step"));
  CloseRunLog(0);
  EXPECT_EQ(ReadLog(folder_ / "first.txt").find("Step"), std::string::npos);
  EXPECT_NE(ReadLog(folder_ / "second.txt").find("  Step\r\n"), std::string::npos);
}

// The header says what the process runs on and as, on each kind of machine.
struct HeaderCase {
  standin::Edition edition;
  bool wow64;
  bool elevated;
  const char* windows;
  const char* process;
};

class RunLogHeader : public RunLogTest, public testing::WithParamInterface<HeaderCase> {
 protected:
  RunLogHeader() : RunLogTest(Settings()) {}
  static standin::MachineSettings Settings() {
    standin::MachineSettings settings;
    settings.edition = GetParam().edition;
    settings.wow64 = GetParam().wow64;
    settings.elevated = GetParam().elevated;
    return settings;
  }
};

TEST_P(RunLogHeader, NamesWindowsTheProcessAndItsRights) {
  const fs::path log = folder_ / "log.txt";
  Open(log);
  CloseRunLog(0);
  const std::string text = ReadLog(log);
  EXPECT_NE(text.find(GetParam().windows), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().process), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, RunLogHeader,
    testing::Values(
        HeaderCase{standin::Edition::kXp, false, true, "Windows: 5.1 build 2600 Service Pack 3",
                   "Process: 64-bit, not under WOW64; administrator rights: yes"},
        HeaderCase{standin::Edition::kXp, true, true, "Windows: 5.2 build 3790 Service Pack 2",
                   "Process: 32-bit, under WOW64; administrator rights: yes"},
        HeaderCase{standin::Edition::kVista, false, false, "Windows: 6.0 build 6002 Service Pack 2",
                   "Process: 64-bit, not under WOW64; administrator rights: no"},
        HeaderCase{standin::Edition::kWin7, true, false, "Windows: 6.1 build 7601 Service Pack 1",
                   "Process: 32-bit, under WOW64; administrator rights: no"},
        // No service pack, and no space left for one.
        HeaderCase{standin::Edition::kWin10, false, true, "Windows: 6.2 build 9200\r\n",
                   "Process: 64-bit, not under WOW64; administrator rights: yes"}));

}  // namespace
