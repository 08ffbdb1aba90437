#include "tools/gdfpack/check/tool_runs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace gdfpack {

namespace {

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t caughtSignal = 0;
volatile pid_t runningTools[kMostRuns] = {};

extern "C" void OnInterruption(int signal) {
  caughtSignal = signal;
  for (const volatile pid_t& slot : runningTools) {
    const pid_t child = slot;
    if (child > 0) kill(child, SIGKILL);
  }
}

// In the child: becomes the tool's run, or ends with 127.
[[noreturn]] void RunTool(const std::string& program, const std::string& folder,
                          const std::string& machine, const std::string& log) {
  for (int signal : kCaught) std::signal(signal, SIG_DFL);
  if (chdir(folder.c_str()) != 0) _exit(127);
  setenv("QUORVANE_MACHINE", machine.c_str(), 1);
  unsetenv("QUORVANE_TRACE");
  // The tool writes nothing; whatever the platform draws (message boxes)
  // is read back from the machine's log instead.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    dup2(null, 2);
  }
  // The log is a host file outside the machine: drive Z: names it.
  const std::string logPath = "Z:" + log;
  if (log.empty()) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  } else {
    execl(program.c_str(), program.c_str(), "-log", logPath.c_str(), static_cast<char*>(nullptr));
  }
  _exit(127);
}

}  // namespace

pid_t StartTool(const std::string& program, const std::string& folder, const std::string& machine,
                const std::string& log, std::size_t slot) {
  if (Interrupted()) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) RunTool(program, folder, machine, log);
  runningTools[slot] = child;
  // A signal that came before the child was known ends it here.
  if (Interrupted()) kill(child, SIGKILL);
  return child;
}

ToolExit WaitForTool(pid_t child, std::size_t slot) {
  ToolExit exit;
  if (child <= 0) return exit;
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  runningTools[slot] = 0;
  if (waited != child) return exit;
  if (WIFEXITED(status)) exit.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

void CatchInterruptions() {
  struct sigaction action = {};
  action.sa_handler = OnInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait for the tool returns at once
  for (int signal : kCaught) sigaction(signal, &action, nullptr);
}

bool Interrupted() { return caughtSignal != 0; }

void EndWithTheInterruption() {
  const int signal = caughtSignal;
  std::signal(signal, SIG_DFL);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace gdfpack
