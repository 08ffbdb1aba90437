// What `gdfpack check --html` adds to the check's own time: the built
// `gdfpack check` run as a whole process (fork, exec, wait) on a module,
// without and with --html, the two runs of each iteration one after the
// other (in turn first), so that both see the same load.  Check/Sample is
// the sample game's module (two languages, their box art, the icon);
// Check/1000Tasks a module of a GDF with 1 000 play tasks and 256x256 box
// art.  Counters: plain_ms and html_ms, the mean of each; html_added_pct,
// what --html adds, in per cent of plain_ms (the goal: at most 20); the
// same in processor time (_cpu_), the check's and its tool runs', which
// moves less with the machine's load.
//
//   build/native/quorvane_benchmarks --benchmark_filter=Check/ --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmarks/child_process.h"

namespace {

namespace fs = std::filesystem;

std::string Samples() { return std::string(QUORVANE_SOURCE_DIR) + "/samples/"; }

// A GDF of `tasks` play tasks (a primary one, then file tasks with
// arguments), as benchmarks/check_cost.sh writes it.
void WriteTaskGdf(const std::string& path, int tasks) {
  std::ofstream gdf(path);
  gdf << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GameDefinitionFile>\n"
         "  <GameDefinition gameID=\"{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}\">\n"
         "    <Name>Check Cost</Name>\n    <ExtendedProperties><GameTasks><Play>\n"
         "      <Primary><FileTask path=\"Bin\\game.exe\"/></Primary>\n";
  for (int i = 1; i < tasks; ++i) {
    gdf << "      <Task index=\"" << i << "\" name=\"Task " << i << "\"><FileTask path=\"Bin\\t"
        << i << ".exe\" arguments=\"-n " << i << "\"/></Task>\n";
  }
  gdf << "    </Play></GameTasks></ExtendedProperties>\n  </GameDefinition>\n"
         "</GameDefinitionFile>\n";
}

// A folder of the benchmark's own below /tmp, removed when it goes.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/quorvane-check-bench-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Times `gdfpack check MODULE` against `gdfpack check MODULE --html`.
void TimeCheck(benchmark::State& state, const std::string& module, const std::string& folder) {
  using Clock = std::chrono::steady_clock;
  const std::vector<std::string> plain = {QUORVANE_GDFPACK, "check", module};
  std::vector<std::string> html = plain;
  html.insert(html.end(), {"--html", folder + "/page.html"});
  double wall[2] = {0, 0}, cpu[2] = {0, 0};  // plain, with --html
  bool htmlFirst = false;
  for (auto _ : state) {
    double seconds[2] = {0, 0};
    for (int turn = 0; turn < 2; ++turn) {
      const bool withHtml = (turn == 0) == htmlFirst;
      const Clock::time_point start = Clock::now();
      double cpuSeconds = 0;
      if (bench_process::RunToEnd(withHtml ? html : plain, &cpuSeconds) != 0) {
        state.SkipWithError("gdfpack check failed");
        return;
      }
      seconds[withHtml] = std::chrono::duration<double>(Clock::now() - start).count();
      cpu[withHtml] += cpuSeconds;
    }
    htmlFirst = !htmlFirst;
    wall[0] += seconds[0];
    wall[1] += seconds[1];
    state.SetIterationTime(seconds[1]);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = wall[0] * 1000 / runs;
  state.counters["html_ms"] = wall[1] * 1000 / runs;
  state.counters["html_added_pct"] = (wall[1] - wall[0]) * 100 / wall[0];
  state.counters["plain_cpu_ms"] = cpu[0] * 1000 / runs;
  state.counters["html_cpu_ms"] = cpu[1] * 1000 / runs;
  state.counters["html_added_cpu_pct"] = (cpu[1] - cpu[0]) * 100 / cpu[0];
}

void BM_CheckSample(benchmark::State& state) {
  Scratch scratch;
  const std::string module = scratch.path() + "/game_gdf.dll";
  if (bench_process::RunToEnd({QUORVANE_GDFPACK, "en-US=" + Samples() + "demo_game.xml",
                               "de-DE=" + Samples() + "demo_game_de.xml", "--thumbnail",
                               "en-US=" + Samples() + "box_art.png", "--thumbnail",
                               "de-DE=" + Samples() + "box_art_de.png", "--icon",
                               Samples() + "ostry.ico", "-o", module}) != 0) {
    state.SkipWithError("cannot pack the sample's module");
    return;
  }
  TimeCheck(state, module, scratch.path());
}
BENCHMARK(BM_CheckSample)->Name("Check/Sample")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CheckThousandTasks(benchmark::State& state) {
  Scratch scratch;
  const std::string gdf = scratch.path() + "/tasks.xml";
  const std::string module = scratch.path() + "/game_gdf.dll";
  WriteTaskGdf(gdf, 1000);
  if (bench_process::RunToEnd(
          {QUORVANE_GDFPACK, gdf, "--thumbnail", Samples() + "box_art.png", "-o", module}) != 0) {
    state.SkipWithError("cannot pack the 1 000 tasks' module");
    return;
  }
  TimeCheck(state, module, scratch.path());
}
BENCHMARK(BM_CheckThousandTasks)
    ->Name("Check/1000Tasks")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
