// In-process controls for tests: a fresh machine per test, fault injection,
// and counters that show whether COM, BSTRs and global memory are balanced.
#pragma once

#include <string>

#include "standin/faults.h"
#include "standin/machine.h"

namespace standin {

// CoInitializeEx calls not yet balanced on the calling thread.
int ComInitCount();
long LiveObjectCount();
long LiveBstrCount();
long LiveGlobalBlockCount();

// A fresh machine in a temporary folder for the life of the object; the
// process acts on it until the object goes.  Faults are cleared both ways.
class ScopedTestMachine {
 public:
  explicit ScopedTestMachine(const MachineSettings& settings = MachineSettings());
  ScopedTestMachine(const ScopedTestMachine&) = delete;
  ScopedTestMachine& operator=(const ScopedTestMachine&) = delete;
  ~ScopedTestMachine();

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace standin
