// Test helper: runs a program in a folder with extra environment variables
// and gives back its exit status and what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string output;   // standard output
  std::string errors;   // standard error
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                         const std::vector<std::pair<std::string, std::string>>& environment);

}  // namespace testing_support
