// Times whole runs of a program the way an installer meets them: spawned,
// waited for, nothing else counted.  Each repetition first runs a set-up
// command, untimed, then the timed command, both in the current directory
// with this process's environment and their output discarded.  Prints the
// wall-clock time of each timed run in microseconds, one a line.
//
// Timing a run from a shell instead adds the shell's own fork (a subshell,
// a copy of the shell's address space) to every figure, which on the
// virtual machines this is measured on costs as much as the tool itself.
//
//   quorvane_spawn_timer REPETITIONS -- SETUP [ARGS...] -- TIMED [ARGS...]
//
// Exit status 0; 1 when a run fails (exits non-zero or cannot be started),
// with the command named on stderr; 2 for a wrong command line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr int kUsage = 2;

// Spawns `argv` (searched for in PATH) with stdout and stderr on /dev/null
// and waits for it.  Returns an empty string on exit status 0, otherwise
// what went wrong.
std::string Run(const std::vector<char*>& argv) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return "cannot prepare the spawn";
  if (posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return "cannot prepare the spawn";
  }
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::string("cannot start: ") + std::strerror(spawned);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::string("cannot wait: ") + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended abnormally";
}

std::string Describe(const std::vector<char*>& argv) {
  std::string text;
  for (const char* argument : argv) {
    if (argument == nullptr) break;
    if (!text.empty()) text += ' ';
    text += argument;
  }
  return text;
}

int Usage(const char* message) {
  std::fprintf(stderr, "quorvane_spawn_timer: %s\n", message);
  std::fprintf(stderr,
               "usage: quorvane_spawn_timer REPETITIONS -- SETUP [ARGS...] -- TIMED [ARGS...]\n");
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("the number of repetitions is missing");
  const std::string_view countText = argv[1];
  int repetitions = 0;
  const auto [end, error] =
      std::from_chars(countText.data(), countText.data() + countText.size(), repetitions);
  if (error != std::errc() || end != countText.data() + countText.size() || repetitions < 1) {
    return Usage("REPETITIONS must be a whole number of at least 1");
  }

  // Two commands, each introduced by "--".
  std::vector<char*> commands[2];
  int current = -1;
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--" && current < 1) {
      ++current;
    } else if (current < 0) {
      return Usage("expected -- before the set-up command");
    } else {
      commands[current].push_back(argv[i]);
    }
  }
  if (current != 1 || commands[0].empty() || commands[1].empty()) {
    return Usage("both a set-up command and a timed command are needed");
  }
  for (auto& command : commands) command.push_back(nullptr);

  for (int i = 0; i < repetitions; ++i) {
    if (const std::string failure = Run(commands[0]); !failure.empty()) {
      std::fprintf(stderr, "quorvane_spawn_timer: %s: %s\n", Describe(commands[0]).c_str(),
                   failure.c_str());
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = Run(commands[1]);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!failure.empty()) {
      std::fprintf(stderr, "quorvane_spawn_timer: %s: %s\n", Describe(commands[1]).c_str(),
                   failure.c_str());
      return 1;
    }
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
    std::fflush(stdout);
  }
  return 0;
}
