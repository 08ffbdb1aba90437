// The game's GDF: loading it from its module into an XML document, and the
// scope through which an operation holds that document.
#pragma once

#include "platform/win32.h"

// Resource type and name under which a module carries its GDF.
#define GDF_RESOURCE_TYPE W("DATA")
#define GDF_RESOURCE_NAME W("__GDF_XML")

// Loads the GDF resource of the module at `modulePath` into a new DOM
// document and puts the document node into `*slot`.  A node already in the
// slot is released first.  S_OK exactly when the slot then holds the node,
// else E_FAIL; E_INVALIDARG when an argument is missing.  The caller has
// initialised COM.
HRESULT LoadGdfDocument(IXMLDOMNode** slot, const WCHAR* modulePath);

// Selects the first node that `expression` matches from `node`.  S_OK with a
// node, S_FALSE with none, or a failure.
HRESULT SelectGdfNode(IXMLDOMNode* node, const WCHAR* expression, IXMLDOMNode** selected);

// A loaded GDF document together with its owner's COM initialisation.  The
// owner initialises COM, makes the scope from that result, and the scope
// closes on every way out: the node is released, then COM is balanced.
struct GdfDocumentScope {
  explicit GdfDocumentScope(HRESULT coInitializeResult)
      : rootNode(nullptr),
        comInitialised(coInitializeResult == S_OK || coInitializeResult == S_FALSE) {}
  GdfDocumentScope(const GdfDocumentScope&) = delete;
  GdfDocumentScope& operator=(const GdfDocumentScope&) = delete;
  ~GdfDocumentScope() { Close(); }

  void Close() {
    if (rootNode) {
      rootNode->Release();
      rootNode = nullptr;
    }
    if (comInitialised) {
      comInitialised = false;
      CoUninitialize();
    }
  }

  IXMLDOMNode* rootNode;
  bool comInitialised;
};
