// The built `quorvane` as a whole process (fork, exec, wait), installing and
// removing the five-task game on each edition: what an installer waits for,
// process start-up and the machine's opening included.  Process/Baseline
// spawns /bin/true the same way, the share of the figures that any program
// started from here would pay.
//
// peak_rss_MiB is the largest resident set of the tool's runs (ru_maxrss
// from wait4).  Linux counts a child's resident set before its exec too, and
// a forked child starts out with pages of this process's mapped, so each
// child reports its resident set just before the exec: the figure is the
// tool's own only when it is larger, and the label says so when it is not.
//
//   build/native/quorvane_benchmarks --benchmark_filter=Process
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmarks/bench_game.h"
#include "identity/game_instance_lookup.h"
#include "standin/machine/machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using standin::Edition;

enum class Action { kInstall, kRemove, kTrue };

struct Outcome {
  int exitStatus = -1;  // -1 when the program did not exit normally
  double seconds = 0;
  long maxResidentKb = 0;     // ru_maxrss
  long residentAtExecKb = 0;  // the child's resident set just before its exec
  double cpuSeconds = 0;      // the child's user and system time
};

// Resident pages of the calling process (/proc/self/statm), with calls that
// are safe between fork and exec; -1 when it cannot be read.
long ResidentPages() {
  char text[128];
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  // "size resident ...": the second number.
  ssize_t i = 0;
  while (i < got && text[i] != ' ') ++i;
  long pages = 0;
  for (++i; i < got && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + (text[i] - '0');
  return pages;
}

// A machine of one edition in a temporary folder, with the game's module in
// place.  This process keeps no connection to it, so that each run opens and
// closes the machine as a lone installer would.
class ProcessGame {
 public:
  explicit ProcessGame(Edition edition) {
    char pattern[] = "/tmp/quorvane-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    standin::InitMachine(root_ + "/machine", bench_game::Settings(edition));
    game_ = root_ + "/machine/drive_c/" + bench_game::kFolderBelowDriveC;
    bench_game::WriteModule(game_);

    // The environment less any trace or machine of the caller's.
    for (char** entry = environ; *entry; ++entry) {
      if (std::strncmp(*entry, "QUORVANE_", 9) != 0) environment_.push_back(*entry);
    }
    environment_.push_back("QUORVANE_MACHINE=" + root_ + "/machine");
  }
  ProcessGame(const ProcessGame&) = delete;
  ProcessGame& operator=(const ProcessGame&) = delete;
  ~ProcessGame() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  Outcome Run(Action action) {
    std::vector<std::string> arguments;
    if (action == Action::kTrue) {
      arguments = {"/bin/true"};
    } else {
      arguments = {QUORVANE_BINARY};
      if (action == Action::kRemove) arguments.push_back("-remove");
    }
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int report[2];
    if (null < 0 || pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("cannot open pipes");

    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(game_.c_str()) != 0) _exit(126);
      dup2(null, 1);
      dup2(null, 2);
      const long pages = ResidentPages();
      if (write(report[1], &pages, sizeof pages) != sizeof pages) _exit(125);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(report[1]);
    int status = 0;
    rusage usage = {};
    const bool waited = child > 0 && wait4(child, &status, 0, &usage) == child;
    const auto end = std::chrono::steady_clock::now();
    long pages = -1;
    if (read(report[0], &pages, sizeof pages) != sizeof pages) pages = -1;
    close(report[0]);
    close(null);
    if (!waited) throw std::runtime_error("cannot start or wait for " + arguments[0]);
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.seconds = std::chrono::duration<double>(end - start).count();
    outcome.maxResidentKb = usage.ru_maxrss;
    outcome.cpuSeconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    outcome.residentAtExecKb =
        pages < 0 ? outcome.maxResidentKb : pages * (sysconf(_SC_PAGESIZE) / 1024);
    return outcome;
  }

  // Asks the machine itself, from this process, then lets go of it again.
  bool Registered() {
    standin::UseMachineFolder(root_ + "/machine");
    GUID id = GUID_NULL;
    const bool found = FindGameInstanceId(bench_game::kModulePath, &id) == S_OK;
    standin::UseMachineFolder("");
    return found;
  }
  int Shortcuts() { return bench_game::CountShortcuts(root_ + "/machine/drive_c"); }

 private:
  std::string root_, game_;
  std::vector<std::string> environment_;
};

void Timed(benchmark::State& state, Edition edition, Action measured) {
  ProcessGame game(edition);
  const Action reset = measured == Action::kInstall ? Action::kRemove : Action::kInstall;
  if (measured != Action::kTrue && game.Run(Action::kInstall).exitStatus != 0) {
    state.SkipWithError("the first installation failed");
    return;
  }
  long peakKb = 0, atExecKb = 0;
  double cpuSeconds = 0;
  for (auto _ : state) {
    if (measured != Action::kTrue && game.Run(reset).exitStatus != 0) {
      state.SkipWithError("the untimed reset run failed");
      break;
    }
    const Outcome outcome = game.Run(measured);
    if (outcome.exitStatus != 0) {
      state.SkipWithError("the timed run failed");
      break;
    }
    state.SetIterationTime(outcome.seconds);
    peakKb = std::max(peakKb, outcome.maxResidentKb);
    atExecKb = std::max(atExecKb, outcome.residentAtExecKb);
    cpuSeconds += outcome.cpuSeconds;
  }
  if (state.error_occurred()) return;
  // The child's CPU time, which other work on the machine leaves nearly
  // unchanged (the time column is wall-clock time, fork to wait).
  state.counters["child_cpu_ms"] =
      benchmark::Counter(cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_MiB"] = static_cast<double>(peakKb) / 1024.0;
  if (peakKb <= atExecKb)
    state.SetLabel("peak_rss_MiB is an upper bound: the child was as large before its exec");
  if (measured == Action::kTrue) return;
  const bool installed = measured == Action::kInstall;
  // The tool writes the task shortcuts itself except through IGameExplorer2.
  const bool shortcuts = installed && edition != Edition::kWin7;
  if (game.Registered() != installed || (game.Shortcuts() > 0) != shortcuts) {
    state.SkipWithError(installed ? "the game or its shortcuts are missing after installation"
                                  : "the game or its shortcuts are left after removal");
  }
}

void Install(benchmark::State& state, Edition edition) { Timed(state, edition, Action::kInstall); }
void Remove(benchmark::State& state, Edition edition) { Timed(state, edition, Action::kRemove); }
void Baseline(benchmark::State& state) { Timed(state, Edition::kWin7, Action::kTrue); }

QUORVANE_EDITION_BENCHMARKS("Process");
BENCHMARK(Baseline)->Name("Process/Baseline")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
