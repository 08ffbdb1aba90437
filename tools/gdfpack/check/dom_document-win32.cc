// MSXML's document object, as the tool itself makes it (CLSID_DOMDocument),
// within a COM initialisation of the reading's own.
#include "tools/gdfpack/check/dom_document.h"

namespace gdfpack {

IXMLDOMDocument* NewDomDocument() {
  IXMLDOMDocument* document = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&document)))) {
    return nullptr;
  }
  return document;
}

DomSession::DomSession() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  comInitialised_ = result == S_OK || result == S_FALSE;
}

DomSession::~DomSession() {
  if (comInitialised_) CoUninitialize();
}

}  // namespace gdfpack
