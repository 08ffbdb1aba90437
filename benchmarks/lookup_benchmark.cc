// How the game instance lookup scales with the number of upgrade entries:
// 10, 1 000 and 10 000 entries under the machine upgrade key, the matching
// one enumerated last.
//
//   build/native/quorvane_benchmarks --benchmark_filter=Lookup
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "identity/game_instance_lookup.h"
#include "identity/upgrade_keys.h"
#include "standin/base/unicode.h"
#include "standin/registry_store/registry_store.h"
#include "standin/testing/test_controls.h"

namespace {

const char16_t kModule[] = u"C:\\Games\\Demo\\game_gdf.dll";

// Entries {00000000-...-000000000001} and up, each for another module; the
// last one, which sorts after all of them, is the demo's.
void FillUpgradeKey(int entries) {
  HKEY upgradeKey = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, 0, nullptr, REG_OPTION_NON_VOLATILE,
                  KEY_WRITE, nullptr, &upgradeKey, nullptr);
  for (int i = 1; i <= entries; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "{%08X-0000-0000-0000-%012X}", i == entries ? 0xFFFFFFFFu : 0u,
                  static_cast<unsigned>(i));
    std::u16string path =
        i == entries
            ? std::u16string(kModule)
            : u"C:\\Games\\Other" + standin::Utf8ToUtf16(std::to_string(i)) + u"\\game_gdf.dll";
    HKEY entry = nullptr;
    RegCreateKeyExW(upgradeKey, standin::Utf8ToUtf16(name).c_str(), 0, nullptr,
                    REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &entry, nullptr);
    RegSetValueExW(entry, UPGRADE_VALUE_MODULE_PATH, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * 2));
    RegCloseKey(entry);
  }
  RegCloseKey(upgradeKey);
}

void Lookup(benchmark::State& state) {
  standin::ScopedTestMachine machine;
  FillUpgradeKey(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    GUID id = GUID_NULL;
    if (FindGameInstanceId(kModule, &id) != S_OK || id.Data1 != 0xFFFFFFFFu) {
      state.SkipWithError("the demo's entry was not found");
      break;
    }
    benchmark::DoNotOptimize(id);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(Lookup)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
