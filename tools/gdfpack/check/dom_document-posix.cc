// The stand-in's document object, made directly: the GDF is read outside
// any simulated machine, which CoCreateInstance would ask for.
#include "standin/com/com_classes.h"
#include "tools/gdfpack/check/dom_document.h"

namespace gdfpack {

IXMLDOMDocument* NewDomDocument() {
  void* document = nullptr;
  if (FAILED(standin::CreateDomDocument(IID_IXMLDOMDocument, &document))) return nullptr;
  return static_cast<IXMLDOMDocument*>(document);
}

DomSession::DomSession() = default;

DomSession::~DomSession() = default;

}  // namespace gdfpack
