// The system's GDF loader, probe and attribute reader on modules packed by
// gdfpack, against each platform's own DOM.
#include "gdf/gdf_attribute.h"
#include "gdf/gdf_document.h"
#include "gdf/primary_task.h"
#include "tests/conformance/conformance.h"

namespace {

void ModulePath(const WCHAR* name, WCHAR* path) { conformance::DataFile(name, path, 260); }

}  // namespace

CONFORMANCE_TEST(gdf_primary_task_probe) {
  struct {
    const WCHAR* module;
    HRESULT result;
    bool hasPrimary;
  } cases[] = {
      {W("demo_game.dll"), S_OK, true},
      {W("demo_game_utf16.dll"), S_OK, true},
      {W("demo_game_x86.dll"), S_OK, true},
      {W("no_primary.dll"), S_FALSE, false},
      {W("misplaced_primary.dll"), S_FALSE, false},
      {W("no-such-module.dll"), E_FAIL, false},
      {W("demo_game.xml"), E_FAIL, false},
  };
  for (auto& c : cases) {
    WCHAR path[260];
    ModulePath(c.module, path);
    bool hasPrimary = !c.hasPrimary;
    HRESULT hr = HasPrimaryPlayTask(path, &hasPrimary);
    ok(hr == c.result, "%s: got %#x\n", conformance::Narrow(c.module).c_str(),
       static_cast<unsigned>(hr));
    ok(hasPrimary == c.hasPrimary, "%s: got %d\n", conformance::Narrow(c.module).c_str(),
       hasPrimary);
  }
}

CONFORMANCE_TEST(gdf_attributes) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ok(SUCCEEDED(hr), "CoInitializeEx: %#x\n", static_cast<unsigned>(hr));
  WCHAR path[260];
  ModulePath(W("demo_game_utf16.dll"), path);
  IXMLDOMNode* root = nullptr;
  hr = LoadGdfDocument(&root, path);
  ok(hr == S_OK && root, "load: %#x\n", static_cast<unsigned>(hr));
  if (root) {
    IXMLDOMNode* task = nullptr;
    hr = SelectGdfNode(
        root, W("//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks/Support/Task"),
        &task);
    ok(hr == S_OK && task, "select: %#x\n", static_cast<unsigned>(hr));
    if (task) {
      WCHAR text[kAttributeTextSize] = W("untouched");
      hr = ReadAttributeText(task, W("name"), text);
      ok(hr == S_OK && conformance::SameText(text, W("Read me")), "name: %#x %s\n",
         static_cast<unsigned>(hr), conformance::Narrow(text).c_str());
      text[0] = W('x');
      text[1] = 0;
      hr = ReadAttributeText(task, W("NAME"), text);
      ok(hr == S_FALSE && conformance::SameText(text, W("x")), "NAME: %#x %s\n",
         static_cast<unsigned>(hr), conformance::Narrow(text).c_str());
      task->Release();
    }
    // A slot that holds a node is emptied when the next load fails.
    ModulePath(W("no-such-module.dll"), path);
    hr = LoadGdfDocument(&root, path);
    ok(hr == E_FAIL && root == nullptr, "failed load: %#x %p\n", static_cast<unsigned>(hr),
       static_cast<void*>(root));
  }
  if (root) root->Release();
  CoUninitialize();
}
