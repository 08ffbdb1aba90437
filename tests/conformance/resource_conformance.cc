// Modules packed by gdfpack: loaded as data, their GDF resource found by
// string type and name in any letter case, and its bytes exactly the file's.
#include <cstddef>
#include <cstring>
#include <string>

#include "tests/conformance/conformance.h"
#include "tests/conformance/resource_cases.h"

namespace {

// Loads packed modules as data and compares the GDF resource in them with the XML file it came
// from. The first test names pairs of module and XML file; CheckGdfResource reads the file, loads
// the module and runs the whole lookup table against it. LOAD_LIBRARY_AS_DATAFILE maps a module
// without running its code, so one built for another processor can be read too. The handle is null
// on failure and otherwise must be freed by the caller.
HMODULE LoadModuleAsData(const WCHAR* name) {
  WCHAR path[1024];
  conformance::DataFile(name, path, sizeof path / sizeof path[0]);
  return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

void CheckGdfResource(const WCHAR* module, const WCHAR* xml) {
  std::string expected = conformance::ReadDataFile(xml);
  ok(!expected.empty(), "cannot read %s\n", conformance::Narrow(xml).c_str());
  HMODULE handle = LoadModuleAsData(module);
  ok(handle != nullptr, "cannot load %s: error %lu\n", conformance::Narrow(module).c_str(),
     static_cast<unsigned long>(GetLastError()));
  if (!handle) return;

  // Every row of the shared table.
  std::size_t index = 0;
  for (const resource_cases::LookupCase& c : resource_cases::kGdfLookups) {
    const conformance::Row marked("resource_cases::kGdfLookups", index++, c.wine);
    const std::string shown = conformance::Narrow(c.type) + "/" + conformance::Narrow(c.name);
    // Clears the code left by earlier calls, so the error compared below comes from this lookup.
    SetLastError(0);
    HRSRC info = FindResourceW(handle, c.name, c.type);
    const DWORD error = GetLastError();
    if (c.error) {
      ok(info == nullptr && error == c.error, "%s: got %p, error %u, expected error %u\n",
         shown.c_str(), static_cast<void*>(info), static_cast<unsigned>(error),
         static_cast<unsigned>(c.error));
      continue;
    }
    ok(info != nullptr, "%s not found: error %u\n", shown.c_str(), static_cast<unsigned>(error));
    if (!info) continue;
    DWORD size = SizeofResource(handle, info);
    HGLOBAL data = LoadResource(handle, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    ok(size == expected.size(), "got size %lu, expected %u\n", static_cast<unsigned long>(size),
       static_cast<unsigned>(expected.size()));
    // The sizes are compared first, so memcmp never reads beyond the shorter of the two.
    ok(bytes && size == expected.size() && std::memcmp(bytes, expected.data(), size) == 0,
       "resource bytes differ from the file\n");
  }
  ok(FreeLibrary(handle) != FALSE, "FreeLibrary failed\n");
}

}  // namespace

CONFORMANCE_TEST(gdfpack_module_resources) {
  CheckGdfResource(W("demo_game.dll"), W("demo_game.xml"));
  CheckGdfResource(W("demo_game_utf16.dll"), W("demo_game_utf16.xml"));
  // Expects the same XML as demo_game.dll.
  CheckGdfResource(W("demo_game_x86.dll"), W("demo_game.xml"));
}

CONFORMANCE_TEST(module_that_is_not_a_pe_file) {
  // This file exists, so the load must fail because of its content, unlike the missing file below.
  HMODULE handle = LoadModuleAsData(W("demo_game.xml"));
  ok(handle == nullptr, "an XML file loaded as a module\n");
  if (handle) FreeLibrary(handle);
  handle = LoadModuleAsData(W("no-such-module.dll"));
  ok(handle == nullptr, "a missing file loaded\n");
}
