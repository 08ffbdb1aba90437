// Test helper: another process holding a lock on a machine's database
// (tests/testing/hold_machine_lock.cc), for as long as the object lives or
// until Release().
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

class MachineLockHolder {
 public:
  enum class Kind { kWrite, kExclusive };

  // Starts the holder on `machineFolder`'s database and returns once it
  // holds the lock.  `program` is the built hold_machine_lock.  Throws
  // std::runtime_error when the lock cannot be taken.
  MachineLockHolder(const std::string& program, const std::string& machineFolder, Kind kind);
  MachineLockHolder(const MachineLockHolder&) = delete;
  MachineLockHolder& operator=(const MachineLockHolder&) = delete;
  ~MachineLockHolder() { Release(); }

  // Lets go of the lock and waits for the holder to end.
  void Release();

 private:
  pid_t child_ = -1;
  int input_ = -1;  // the holder's standard input
};

}  // namespace testing_support
