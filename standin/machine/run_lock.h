// The machine's run lock: every process that uses a machine holds it shared
// for as long as it uses the machine, and `quorvane-machine init` takes it
// exclusively, so that a machine is never reset under a running program.
// It is a file lock (flock) on .machine.run in the machine folder: the
// kernel lets it go when the process ends, however it ends.
#pragma once

#include <string>

namespace standin {

class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock() { Release(); }

  // Takes the lock of the machine in `folder` (which must exist), waiting
  // up to `timeoutMs` for the other kind to be let go.  Throws
  // MachineUnusable when the wait runs out or the lock cannot be taken.
  void AcquireShared(const std::string& folder, int timeoutMs);
  void AcquireExclusive(const std::string& folder, int timeoutMs);

  // Lets go of this process's hold.  The lock is never unlocked
  // explicitly: a forked process that shares it keeps the parent's hold.
  void Release();

  bool held() const { return fd_ >= 0; }

 private:
  void Acquire(const std::string& folder, int operation, int timeoutMs);

  int fd_ = -1;
};

}  // namespace standin
