#include "standin/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <new>

namespace standin {
namespace {

std::atomic<unsigned> g_asideCounter{0};

// A name beside `hostPath` for the file being written: hidden, and unique to
// this process and write.
std::string AsideName(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string mark =
      ".writing-" + std::to_string(getpid()) + "-" + std::to_string(g_asideCounter.fetch_add(1));
  std::string name = "." + hostPath.substr(nameStart) + mark;
  if (name.size() > NAME_MAX) name = mark;  // a name that fills the folder's limit already
  return hostPath.substr(0, nameStart) + name;
}

int WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    if (count == 0) return ENOSPC;
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace

int ReadRegularFile(const std::string& hostPath, std::size_t limit, std::string* bytes) {
  // Non-blocking, so that opening a FIFO returns at once; the type decides
  // before anything is read.
  const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  int error = 0;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = ENODEV;
  } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
    error = EFBIG;
  } else {
    try {
      bytes->resize(static_cast<std::size_t>(info.st_size));
      std::size_t done = 0;
      // A file that grew meanwhile is read up to the size it had, one that
      // shrank as it now is.
      while (done < bytes->size()) {
        const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          error = errno;
          break;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
      }
      bytes->resize(done);
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
  }
  close(fd);
  return error;
}

int WriteFileWhole(const std::string& hostPath, std::string_view bytes) {
  // The folder must exist, and a folder at the path itself is not replaced.
  struct stat info;
  if (stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
  const std::string aside = AsideName(hostPath);
  const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(aside.c_str(), hostPath.c_str()) != 0) error = errno;
  if (error != 0) unlink(aside.c_str());
  return error;
}

}  // namespace standin
