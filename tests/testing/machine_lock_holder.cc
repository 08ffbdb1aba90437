#include "tests/testing/machine_lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

MachineLockHolder::MachineLockHolder(const std::string& program, const std::string& machineFolder,
                                     Kind kind) {
  int toChild[2];
  int fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  const std::string database = machineFolder + "/machine.db";
  const char* kindName = kind == Kind::kWrite ? "write" : "exclusive";
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("cannot fork");
  if (child_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    execl(program.c_str(), program.c_str(), database.c_str(), kindName,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  input_ = toChild[1];
  std::string said;
  char c;
  while (said.size() < 5 && read(fromChild[0], &c, 1) == 1) said += c;
  close(fromChild[0]);
  if (said != "held\n") {
    Release();
    throw std::runtime_error("the lock holder could not take the lock of " + database);
  }
}

void MachineLockHolder::Release() {
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (child_ > 0) {
    int status = 0;
    waitpid(child_, &status, 0);
  }
  child_ = -1;
}

}  // namespace testing_support
