#include "tests/stress/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace stress {

Gate::Gate() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the gate's pipe");
  read_ = ends[0];
  write_ = ends[1];
}

Gate::~Gate() {
  Open();
  if (read_ >= 0) close(read_);
}

void Gate::Open() {
  if (write_ >= 0) close(write_);
  write_ = -1;
}

pid_t Start(const Command& command, const Gate* gate) {
  // Everything the child needs is made before fork(): after it, the child
  // only calls what is safe in a forked copy of a threaded process.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : command.environment) {
      replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
    }
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : command.environment) environment.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  for (const std::string& argument : command.argv)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const int output =
      command.outputFile.empty()
          ? open("/dev/null", O_WRONLY | O_CLOEXEC)
          : open(command.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (output < 0) throw std::runtime_error("cannot open " + command.outputFile);

  const pid_t child = fork();
  if (child < 0) {
    close(output);
    throw std::runtime_error("cannot fork");
  }
  if (child == 0) {
    if (gate) {
      close(gate->openEnd());
      char byte;
      while (read(gate->waitEnd(), &byte, 1) < 0 && errno == EINTR) {
      }
    }
    dup2(output, 1);
    dup2(output, 2);
    if (!command.folder.empty() && chdir(command.folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(output);
  return child;
}

int Finish(pid_t process) {
  int status = 0;
  while (waitpid(process, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Kill(pid_t process) {
  kill(process, SIGKILL);
  return Finish(process);
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace stress
