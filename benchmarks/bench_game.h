// The benchmarks' game: the five-task GDF of benchmarks/data packed into a
// module in C:\Games\Bench Harbour of a simulated machine, and what the
// benchmarks check after a run (registered or not, shortcuts left).
#pragma once

#include <string>

#include "standin/machine.h"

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
