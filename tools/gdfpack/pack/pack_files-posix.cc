/*
 * Reads inputs and replaces the output through POSIX calls, so that a special file cannot stall
 * the command and a failed write leaves the old output as it was. ReadInput judges the type from
 * the open descriptor before it reads. CheckOutput compares the two names by device and inode.
 * WriteOutput does not repeat that check, so callers must run CheckOutput first.
 */
#include "tools/gdfpack/pack/pack_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace gdfpack {

namespace {

// 256 times 2^20 is 268435456 bytes; a file of exactly that size is still accepted.
constexpr std::size_t kMaxInputSize = 256u << 20;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// What a file that is not a regular one is, in a user's words.
const char* KindOf(mode_t mode) {
  // Called only once S_ISREG has failed. Both callers follow symbolic links, so a link is
  // described by what it points to.
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
  // Opened without blocking: a FIFO with no writer would otherwise hold the
  // open forever.  Its type is known before anything is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  // Asks the descriptor and not the path, so the type and size belong to the very file that is
  // read below, even if the name is moved meanwhile.
  if (fstat(fd, &info) != 0) {
    *error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error =
        "cannot read " + Quoted(path) + ": it is " + KindOf(info.st_mode) + ", not a regular file";
    close(fd);
    return false;
  }
  // Refuses a large file before any of it is read into memory.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxInputSize) {
    *error = Quoted(path) + " is too large (more than 256 MiB)";
    close(fd);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // A signal interrupted the call before it gave any data; nothing is lost by asking again.
      if (errno == EINTR) continue;
      *error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(got));
    // The size from fstat is only a snapshot: a file that grows during the read is stopped here,
    // at most one buffer past the limit.
    if (bytes->size() > kMaxInputSize) {
      *error = Quoted(path) + " is too large (more than 256 MiB)";
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

bool CheckOutput(const std::string& input, const std::string& output, std::string* error) {
  struct stat target;
  if (stat(output.c_str(), &target) != 0) {
    if (errno == ENOENT) return true;  // a new file (or a link to none)
    *error = "cannot write " + Quoted(output) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(target.st_mode)) {
    *error = "refusing to write " + Quoted(output) + ": it is " + KindOf(target.st_mode) +
             ", not a regular file; name a new file or an earlier module";
    return false;
  }
  struct stat source;
  // Both numbers are needed, because inode numbers are unique only within one device. This also
  // catches hard links and different spellings such as "a.xml" and "./a.xml".
  if (stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
      source.st_ino == target.st_ino) {
    *error = "refusing to write " + Quoted(output) + ": it is the input " + Quoted(input) +
             " itself, which would be lost; name another output file";
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error) {
  // Kept in the same folder because rename cannot cross file systems. For "out.dll" and process
  // 4321 the name is "out.dll.gdfpack-4321.tmp".
  const std::string temporary = path + ".gdfpack-" + std::to_string(getpid()) + ".tmp";
  // O_EXCL makes the open fail if the name is taken, so another file is neither truncated nor
  // later unlinked. The umask narrows the mode 0666.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so each round goes on from `done`.
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  // Forces the data out before the rename; otherwise a crash could leave the final name on a file
  // whose contents never reached the disk.
  if (fsync(fd) != 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  // Some file systems report a delayed write error only at close, so the result decides whether
  // the rename may go ahead.
  if (close(fd) != 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  // Replaces an earlier module in one step: other processes see either the old file or the
  // complete new one.
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace gdfpack
