// Test helper: records the platform calls of the test's own process through
// the stand-in's trace, and reads them back.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TraceLog {
 public:
  TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;
  ~TraceLog();

  // The calls traced so far, "Function(arguments) = result", without the
  // process ID in front.
  std::vector<std::string> Lines() const;

  // Only the calls whose line starts with `function` followed by "(".
  std::vector<std::string> Calls(const std::string& function) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace testing_support
