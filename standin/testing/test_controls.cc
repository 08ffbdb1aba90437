#include "standin/testing/test_controls.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace standin {

ScopedTestMachine::ScopedTestMachine(const MachineSettings& settings) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-machine-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a test machine folder");
  folder_ = pattern;
  previous_ = MachineFolder();
  ClearFaults();
  ClearWmiOverrides();
  InitMachine(folder_, settings);
  UseMachineFolder(folder_);
}

ScopedTestMachine::~ScopedTestMachine() {
  ClearFaults();
  ClearWmiOverrides();
  // Machines nest: the one in use before this one is used again.
  UseMachineFolder(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace standin
