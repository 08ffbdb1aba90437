#include "standin/machine/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "standin/database/database_failure.h"

namespace standin {
namespace {

constexpr const char* kRunLockName = ".machine.run";

}  // namespace

void RunLock::AcquireShared(const std::string& folder, int timeoutMs) {
  Acquire(folder, LOCK_SH, timeoutMs);
}

void RunLock::AcquireExclusive(const std::string& folder, int timeoutMs) {
  Acquire(folder, LOCK_EX, timeoutMs);
}

void RunLock::Acquire(const std::string& folder, int operation, int timeoutMs) {
  Release();
  const std::string path = folder + "/" + kRunLockName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw MachineUnusable("quorvane machine: cannot create " + path + ": " + std::strerror(errno));
  }
  // Polled rather than blocking, so that the wait has its bound; a lock
  // that is free is taken at the first try.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  while (flock(fd, operation | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      if (error != EWOULDBLOCK) {
        throw MachineUnusable("quorvane machine: cannot lock " + path + ": " +
                              std::strerror(error));
      }
      throw MachineUnusable(
          operation == LOCK_EX
              ? "quorvane machine: a program is still using the machine in " + folder + " after " +
                    DurationText(timeoutMs) + " (a machine is reset only when no program uses it)"
              : "quorvane machine: the machine in " + folder + " was being reset for " +
                    DurationText(timeoutMs) + " and is still not ready");
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(50)) pause *= 2;
  }
  fd_ = fd;
}

void RunLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace standin
