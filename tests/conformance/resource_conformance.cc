// Modules packed by gdfpack: loaded as data, their GDF resource found by
// string type and name in any letter case, and its bytes exactly the file's.
#include <cstring>

#include "tests/conformance/conformance.h"

namespace {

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

  const WCHAR* names[][2] = {
      {W("__GDF_XML"), W("DATA")}, {W("__gdf_xml"), W("data")}, {W("__Gdf_Xml"), W("Data")}};
  for (auto& pair : names) {
    HRSRC info = FindResourceW(handle, pair[0], pair[1]);
    ok(info != nullptr, "%s/%s not found\n", conformance::Narrow(pair[1]).c_str(),
       conformance::Narrow(pair[0]).c_str());
    if (!info) continue;
    DWORD size = SizeofResource(handle, info);
    HGLOBAL data = LoadResource(handle, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    ok(size == expected.size(), "got size %lu, expected %u\n", static_cast<unsigned long>(size),
       static_cast<unsigned>(expected.size()));
    ok(bytes && size == expected.size() && std::memcmp(bytes, expected.data(), size) == 0,
       "resource bytes differ from the file\n");
  }
  ok(FindResourceW(handle, W("__GDF_XML"), W("XML")) == nullptr, "found under another type\n");
  ok(FindResourceW(handle, W("GDF_XML"), W("DATA")) == nullptr, "found under another name\n");
  ok(FreeLibrary(handle) != FALSE, "FreeLibrary failed\n");
}

}  // namespace

CONFORMANCE_TEST(gdfpack_module_resources) {
  CheckGdfResource(W("demo_game.dll"), W("demo_game.xml"));
  CheckGdfResource(W("demo_game_utf16.dll"), W("demo_game_utf16.xml"));
  CheckGdfResource(W("demo_game_x86.dll"), W("demo_game.xml"));
}

CONFORMANCE_TEST(module_that_is_not_a_pe_file) {
  HMODULE handle = LoadModuleAsData(W("demo_game.xml"));
  ok(handle == nullptr, "an XML file loaded as a module\n");
  if (handle) FreeLibrary(handle);
  handle = LoadModuleAsData(W("no-such-module.dll"));
  ok(handle == nullptr, "a missing file loaded\n");
}
