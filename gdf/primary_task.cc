/*
 * Loads a module's GDF, looks for one fixed path in it and turns the outcome into a flag and a
 * result code. The scope has to be made before the load, which needs COM; its destructor releases
 * the document and then balances COM.
 */
#include "gdf/primary_task.h"

#include "common/run_log.h"
#include "gdf/gdf_document.h"

HRESULT HasPrimaryPlayTask(const WCHAR* modulePath, bool* hasPrimary) {
  if (!modulePath || !hasPrimary) return E_INVALIDARG;
  *hasPrimary = false;

  // A failed initialisation (another apartment on this thread) does not stop
  // the probe; it is then not balanced.
  GdfDocumentScope scope(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  HRESULT result = LoadGdfDocument(&scope.rootNode, modulePath);
  if (SUCCEEDED(result) && scope.rootNode) {
    IXMLDOMNode* primary = nullptr;
    HRESULT selected = SelectGdfNode(scope.rootNode, GDF_PRIMARY_TASK_PATH, &primary);
    if (selected == S_OK) {
      *hasPrimary = true;
      result = S_OK;
      LogStep(W("GDF declares a primary play task"));
    } else if (selected == S_FALSE) {
      result = S_FALSE;
      LogStep(W("GDF declares no primary play task"));
    } else {
      result = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
      LogResult(selected, W("GDF: the primary play task cannot be looked for"));
    }
    if (primary) primary->Release();
  }
  // A failed load arrives here with its own code and the flag still false.
  return result;
}
