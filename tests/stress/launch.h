// Starting the built programs as separate processes without waiting for
// them: several held at a gate and let go together, or one to be killed
// part-way.  Each run's standard output and error go to a file of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace stress {

struct Command {
  std::vector<std::string> argv;                                 // argv[0] is the program's path
  std::string folder;                                            // the current directory of the run
  std::vector<std::pair<std::string, std::string>> environment;  // added to ours
  std::string outputFile;  // standard output and error, appended
};

// Holds started processes before they execute their program until Open().
// Children started with one gate all begin at once when it opens.
class Gate {
 public:
  Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate();

  void Open();
  int waitEnd() const { return read_; }
  int openEnd() const { return write_; }

 private:
  int read_ = -1;
  int write_ = -1;
};

// Forks and executes `command`; with a gate, the child waits for it to open
// first.  Throws std::runtime_error when no process can be made.
pid_t Start(const Command& command, const Gate* gate = nullptr);

// Waits for the process: its exit status, or -1 when a signal ended it.
int Finish(pid_t process);

// Kills the process with SIGKILL and reaps it; its exit status when it had
// already ended normally, else -1.
int Kill(pid_t process);

// The file's text, or "" when it cannot be read.
std::string ReadText(const std::string& path);

}  // namespace stress
