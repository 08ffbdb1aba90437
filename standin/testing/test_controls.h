// In-process controls for tests: a fresh machine per test, fault injection,
// and counters that show whether COM, BSTRs and global memory are balanced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "standin/base/faults.h"
#include "standin/machine/machine.h"

namespace standin {

// CoInitializeEx calls not yet balanced on the calling thread.
int ComInitCount();
long LiveObjectCount();
long LiveBstrCount();
long LiveGlobalBlockCount();
long LiveRegistryHandleCount();  // registry key handles not yet closed

// WMI's GAME object of the game registered with `gdfBinaryPath` (compared
// without regard to case) answers "InstanceID" with `text` in place of the
// registration's ID text, or with VT_NULL when `text` is nullopt.  Overrides
// last until ClearWmiOverrides; ScopedTestMachine clears them both ways.
void OverrideWmiInstanceId(std::u16string_view gdfBinaryPath, std::optional<std::u16string> text);
void ClearWmiOverrides();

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
