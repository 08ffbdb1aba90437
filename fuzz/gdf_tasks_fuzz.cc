// Fuzzing the GDF as a game ships it: the bytes become the GDF resource of a
// module on a simulated machine, the probe reads it, and the task walk turns
// it into shortcuts, which are then removed again.  Nothing may crash, leak
// or land outside the game's task folders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gdf/primary_task.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tasks/task_reader.h"
#include "tasks/task_shortcut_store.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/task_tree.h"

namespace {

const char16_t kModule[] = u"C:\\Games\\Fuzz\\game_gdf.dll";
const char16_t kInstall[] = u"C:\\Games\\Fuzz\\";

standin::ScopedTestMachine* g_machine = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  standin::MachineSettings settings;
  settings.skipPause = true;
  g_machine = new standin::ScopedTestMachine(settings);
  // libFuzzer ends with exit(): the machine's folder goes with it.
  std::atexit([] {
    delete g_machine;
    g_machine = nullptr;
  });
  testing_support::WriteUpgradeEntryFor(u"{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}", kModule);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  std::string gdf(reinterpret_cast<const char*>(data), size);
  if (!gdf_fixture::WriteModuleAt(kModule, gdf)) std::abort();

  long objects = standin::LiveObjectCount();
  long bstrs = standin::LiveBstrCount();
  bool hasPrimary = false;
  HasPrimaryPlayTask(kModule, &hasPrimary);
  CreateGameTasks(kInstall, kModule);
  RemoveTaskFolders(kModule);
  if (standin::LiveObjectCount() != objects || standin::LiveBstrCount() != bstrs ||
      standin::ComInitCount() != 0) {
    std::abort();
  }
  // Everything the walk wrote lay inside the game's task folders.
  if (std::filesystem::exists(standin::DriveCFolder() +
                              "/ProgramData/Microsoft/Windows/"
                              "GameExplorer/{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}")) {
    std::abort();
  }
  return 0;
}
