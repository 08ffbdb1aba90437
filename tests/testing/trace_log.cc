#include "tests/testing/trace_log.h"

#include "standin/base/trace.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {

TraceLog::TraceLog() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-trace-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a trace file");
  close(fd);
  path_ = pattern;
  previous_ = standin::TraceFile();
  standin::SetTraceFile(path_);
}

TraceLog::~TraceLog() {
  standin::SetTraceFile(previous_);
  unlink(path_.c_str());
}

std::vector<std::string> TraceLog::Lines() const {
  std::vector<std::string> lines;
  std::ifstream file(path_);
  std::string line;
  while (std::getline(file, line)) {
    std::size_t space = line.find(' ');
    lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
  }
  return lines;
}

std::vector<std::string> TraceLog::Calls(const std::string& function) const {
  std::vector<std::string> calls;
  for (const std::string& line : Lines()) {
    if (line.compare(0, function.size() + 1, function + "(") == 0) calls.push_back(line);
  }
  return calls;
}

}  // namespace testing_support
