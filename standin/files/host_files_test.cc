#include "standin/files/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/shell/lnk_file.h"
#include "standin/testing/test_controls.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs `call`, which is handed a FIFO nobody writes to, and tells whether it
// returned by itself.  One that waits on the FIFO is set free by a writer
// coming and going, so that the test fails instead of hanging.
bool ReturnsWithoutWaiting(const std::string& fifo, const std::function<void()>& call) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  thread.join();
  return returned;
}

class HostFilesTest : public testing::Test {
 protected:
  HostFilesTest() {
    fs::create_directories(folder_);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  ~HostFilesTest() override { CoUninitialize(); }

  HRESULT SaveLink(const char16_t* path, const char16_t* target) {
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (FAILED(result)) return result;
    link->SetPath(target);
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
      result = file->Save(path, TRUE);
      file->Release();
    }
    link->Release();
    return result;
  }

  ScopedTestMachine machine_;
  const fs::path folder_ = fs::path(DriveCFolder()) / "Files";
};

// A FIFO where a module or a shell link is expected is refused at once by
// every function that reads one.
TEST_F(HostFilesTest, AFifoIsNeverWaitedOn) {
  const std::string fifo = (folder_ / "game_gdf.dll").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const char16_t* path = u"C:\\Files\\game_gdf.dll";

  HMODULE module = nullptr;
  DWORD error = 0;
  EXPECT_TRUE(ReturnsWithoutWaiting(fifo, [&] {
    module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    error = GetLastError();
  })) << "LoadLibraryExW";
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));

  // COM objects made on the call's own thread, with its own apartment.
  HRESULT result = E_UNEXPECTED;
  EXPECT_TRUE(ReturnsWithoutWaiting(fifo, [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IGameExplorer* explorer = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGameExplorer, reinterpret_cast<void**>(&explorer)))) {
      BSTR text = SysAllocString(path);
      BOOL access = FALSE;
      result = explorer->VerifyAccess(text, &access);
      SysFreeString(text);
      explorer->Release();
    }
    CoUninitialize();
  })) << "IGameExplorer::VerifyAccess";
  EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND));

  result = E_UNEXPECTED;
  EXPECT_TRUE(ReturnsWithoutWaiting(fifo, [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
      IPersistFile* file = nullptr;
      link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
      result = file->Load(path, STGM_READ);
      file->Release();
      link->Release();
    }
    CoUninitialize();
  })) << "IPersistFile::Load";
  EXPECT_EQ(result, E_FAIL);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(HostFilesTest, ReadsNoMoreThanItIsAskedFor) {
  const std::string file = (folder_ / "big.lnk").string();
  std::ofstream(file, std::ios::binary) << std::string(kMaxShellLinkFile + 1, 'x');
  std::string bytes = "untouched";
  EXPECT_EQ(ReadRegularFile(file, kMaxShellLinkFile, &bytes), EFBIG);
  EXPECT_EQ(bytes, "untouched");
  EXPECT_EQ(ReadRegularFile(file, kMaxShellLinkFile + 1, &bytes), 0);
  EXPECT_EQ(bytes.size(), kMaxShellLinkFile + 1);
  EXPECT_EQ(ReadRegularFile(folder_.string(), kMaxShellLinkFile, &bytes), EISDIR);
  EXPECT_EQ(ReadRegularFile((folder_ / "absent").string(), kMaxShellLinkFile, &bytes), ENOENT);
}

// The disk fills up while a shortcut is written (here: the process may not
// make files larger than a few bytes, which fails the write part-way just as
// a full disk does).  The shortcut is then not there at all, or is the one
// from before, whole.
TEST_F(HostFilesTest, AShortcutIsWrittenWholeOrNotAtAll) {
  const char16_t* kept = u"C:\\Files\\kept.lnk";
  ASSERT_EQ(SaveLink(kept, u"C:\\Games\\before.exe"), S_OK);
  const std::string before = ReadBytes(folder_ / "kept.lnk");
  ASSERT_GT(before.size(), 64u);

  rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const HRESULT replaced = SaveLink(kept, u"C:\\Games\\after\\a\\longer\\path\\game.exe");
  const HRESULT created = SaveLink(u"C:\\Files\\new.lnk", u"C:\\Games\\new.exe");
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(replaced, STG_E_MEDIUMFULL);
  EXPECT_EQ(created, STG_E_MEDIUMFULL);
  EXPECT_EQ(ReadBytes(folder_ / "kept.lnk"), before);
  // Nothing else is left in the folder, neither the new file nor a part.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"kept.lnk"});

  // With room again, both are written.
  EXPECT_EQ(SaveLink(u"C:\\Files\\new.lnk", u"C:\\Games\\new.exe"), S_OK);
  ShellLinkData link;
  ASSERT_TRUE(ReadShellLink(ReadBytes(folder_ / "new.lnk"), &link));
  EXPECT_EQ(link.target, u"C:\\Games\\new.exe");
}

}  // namespace
}  // namespace standin
