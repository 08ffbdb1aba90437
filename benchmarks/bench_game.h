// The benchmarks' game: the five-task GDF of benchmarks/data packed into a
// module in C:\Games\Bench Harbour of a simulated machine, and what the
// benchmarks check after a run (registered or not, shortcuts left).
#pragma once

#include <string>

#include "standin/machine/machine_settings.h"

namespace bench_game {

// The game's folder and module on the machine.
inline constexpr char16_t kModulePath[] = u"C:\\Games\\Bench Harbour\\game_gdf.dll";
inline constexpr char kFolderBelowDriveC[] = "Games/Bench Harbour";

// A machine of `edition`, elevated, whose pauses are recorded but skipped.
standin::MachineSettings Settings(standin::Edition edition);

// Packs the benchmark GDF into `hostFolder`/game_gdf.dll, creating the
// folder.  Throws std::runtime_error when the GDF cannot be read or the
// module cannot be written.
void WriteModule(const std::string& hostFolder);

// Shortcut files (.lnk, .url) anywhere on the drive C below `driveC`.
int CountShortcuts(const std::string& driveC);

}  // namespace bench_game

// Registers `Install` and `Remove` (functions of the including file taking
// the state and an edition) for every edition, as GROUP/Install/xp and so on,
// timed by hand in milliseconds.
#define QUORVANE_EDITION_BENCHMARK(group, action, edition, value) \
  BENCHMARK_CAPTURE(action, edition, value)                       \
      ->Name(group "/" #action "/" #edition)                      \
      ->UseManualTime()                                           \
      ->Unit(benchmark::kMillisecond)
#define QUORVANE_EDITION_BENCHMARKS(group)                                     \
  QUORVANE_EDITION_BENCHMARK(group, Install, xp, standin::Edition::kXp);       \
  QUORVANE_EDITION_BENCHMARK(group, Remove, xp, standin::Edition::kXp);        \
  QUORVANE_EDITION_BENCHMARK(group, Install, vista, standin::Edition::kVista); \
  QUORVANE_EDITION_BENCHMARK(group, Remove, vista, standin::Edition::kVista);  \
  QUORVANE_EDITION_BENCHMARK(group, Install, win7, standin::Edition::kWin7);   \
  QUORVANE_EDITION_BENCHMARK(group, Remove, win7, standin::Edition::kWin7)
