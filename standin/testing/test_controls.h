// In-process controls for tests: a fresh machine per test, fault injection,
// and counters that show whether COM, BSTRs and global memory are balanced.
//
// The counters and overrides are kept by the components themselves and
// declared in small headers of their own (com_counts.h,
// registry_handle_count.h, wmi_overrides.h), which the components include:
// no component includes this header.
#pragma once

#include <string>

#include "standin/base/faults.h"
#include "standin/com/com_counts.h"
#include "standin/machine/machine.h"
#include "standin/registry/registry_handle_count.h"
#include "standin/wmi/wmi_overrides.h"

namespace standin {

// A fresh machine in a temporary folder for the life of the object; the
// process acts on it until the object goes, then on the machine it acted on
// before.  Faults are cleared both ways.
class ScopedTestMachine {
 public:
  explicit ScopedTestMachine(const MachineSettings& settings = MachineSettings());
  ScopedTestMachine(const ScopedTestMachine&) = delete;
  ScopedTestMachine& operator=(const ScopedTestMachine&) = delete;
  ~ScopedTestMachine();

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string previous_;
};

}  // namespace standin
