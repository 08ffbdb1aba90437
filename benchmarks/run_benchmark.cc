// A whole installation and a whole removal of the five-task game, run in
// this process as the tool runs (RunQuorvane with its command line and
// current directory), on each edition.  The machine's pause is skipped.
// Each iteration first puts the machine in the state the timed run starts
// from (installed before a removal, removed before an installation); that
// reset is not timed.  InProcessLogged/... times the same runs with -log
// (a fresh log file for each timed run; log_bytes is its size afterwards):
// against InProcess/..., what the log costs when it is on; InProcess/...
// itself, against a build without the log, what it costs when it is off.
//
//   build/native/quorvane_benchmarks --benchmark_filter=InProcess
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/bench_game.h"
#include "entry/run.h"
#include "identity/game_instance_lookup.h"
#include "standin/process/command_line.h"
#include "standin/testing/test_controls.h"

namespace {

namespace fs = std::filesystem;
using standin::Edition;

enum class Action { kInstall, kRemove };

double ThreadCpuSeconds() {
  timespec now = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A fresh machine of one edition with the game's module in place, and the
// current directory in the game's folder for as long as the object lives.
class InProcessGame {
 public:
  explicit InProcessGame(Edition edition) : machine_(bench_game::Settings(edition)) {
    const std::string folder = standin::DriveCFolder() + "/" + bench_game::kFolderBelowDriveC;
    bench_game::WriteModule(folder);
    previous_ = fs::current_path();
    fs::current_path(folder);
  }
  InProcessGame(const InProcessGame&) = delete;
  InProcessGame& operator=(const InProcessGame&) = delete;
  ~InProcessGame() { fs::current_path(previous_); }

  // Runs the tool as an installer runs it in the game's folder; its exit status.
  int Run(Action action, const std::string& log = "") {
    std::vector<std::string> arguments = {"quorvane.exe"};
    if (action == Action::kRemove) arguments.push_back("-remove");
    if (!log.empty()) {
      arguments.push_back("-log");
      arguments.push_back("Z:" + log);
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    standin::SetProcessArguments(static_cast<int>(pointers.size()), pointers.data());
    return RunQuorvane();
  }

  bool Registered() {
    GUID id = GUID_NULL;
    return FindGameInstanceId(bench_game::kModulePath, &id) == S_OK;
  }
  int Shortcuts() { return bench_game::CountShortcuts(standin::DriveCFolder()); }

 private:
  standin::ScopedTestMachine machine_;
  fs::path previous_;
};

void Timed(benchmark::State& state, Edition edition, Action measured, bool logged = false) {
  InProcessGame game(edition);
  const std::string log =
      logged ? (fs::temp_directory_path() / ("quorvane-bench-" + std::to_string(getpid()) + ".log"))
                   .string()
             : "";
  double logBytes = 0;
  const Action reset = measured == Action::kInstall ? Action::kRemove : Action::kInstall;
  // Removal on xp fails when nothing is registered: start installed.
  if (game.Run(Action::kInstall) != 0) {
    state.SkipWithError("the first installation failed");
    return;
  }
  double cpuSeconds = 0;
  for (auto _ : state) {
    if (game.Run(reset) != 0) {
      state.SkipWithError("the untimed reset run failed");
      break;
    }
    if (logged) fs::remove(log);
    const double cpuStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int status = game.Run(measured, log);
    const auto end = std::chrono::steady_clock::now();
    cpuSeconds += ThreadCpuSeconds() - cpuStart;
    if (logged) logBytes = static_cast<double>(fs::file_size(log));
    if (status != 0) {
      state.SkipWithError("the timed run failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  // What the timed runs cost in CPU, which other work on the machine leaves
  // nearly unchanged (the time column is wall-clock time).
  state.counters["cpu_ms"] =
      benchmark::Counter(cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
  if (logged) {
    state.counters["log_bytes"] = logBytes;
    fs::remove(log);
  }
  if (state.error_occurred()) return;
  // The last timed run left what it should have.
  const bool installed = measured == Action::kInstall;
  // The tool writes the task shortcuts itself except through IGameExplorer2.
  const bool shortcuts = installed && edition != Edition::kWin7;
  if (game.Registered() != installed || (game.Shortcuts() > 0) != shortcuts) {
    state.SkipWithError(installed ? "the game or its shortcuts are missing after installation"
                                  : "the game or its shortcuts are left after removal");
  }
  if (standin::ComInitCount() != 0) state.SkipWithError("COM left initialised");
}

void Install(benchmark::State& state, Edition edition) { Timed(state, edition, Action::kInstall); }
void Remove(benchmark::State& state, Edition edition) { Timed(state, edition, Action::kRemove); }

QUORVANE_EDITION_BENCHMARKS("InProcess");

namespace logged {
void Install(benchmark::State& state, Edition edition) {
  Timed(state, edition, Action::kInstall, true);
}
void Remove(benchmark::State& state, Edition edition) {
  Timed(state, edition, Action::kRemove, true);
}
QUORVANE_EDITION_BENCHMARKS("InProcessLogged");
}  // namespace logged

}  // namespace
