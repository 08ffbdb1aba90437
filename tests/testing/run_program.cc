#include "tests/testing/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

std::string SlurpFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return {};
  std::string text = ReadAll(fd);
  unlink(path.c_str());
  return text;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
  // Standard error goes to a file, so that neither pipe can fill up and block.
  char errorPath[] = "/tmp/quorvane-stderr-XXXXXX";
  int errorFd = mkstemp(errorPath);
  int out[2];
  if (errorFd < 0 || pipe(out) != 0) throw std::runtime_error("cannot make pipes");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    dup2(out[1], 1);
    dup2(errorFd, 2);
    close(out[0]);
    close(out[1]);
    close(errorFd);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
      arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  close(out[1]);
  close(errorFd);
  ProgramResult result;
  result.output = ReadAll(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.errors = SlurpFile(errorPath);
  return result;
}

}  // namespace testing_support
