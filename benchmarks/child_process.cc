/*
 * Runs a program in a forked child and blocks until it ends, turning the wait status into one int
 * and the resource usage into seconds.
 */
#include "benchmarks/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_process {

int RunToEnd(std::vector<std::string> arguments, double* cpuSeconds) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails: _exit skips the exit handlers and stdio buffers copied from
    // the parent, and the caller gets 127, not -1.
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
  if (cpuSeconds) {
    *cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return WEXITSTATUS(status);
}

}  // namespace bench_process
