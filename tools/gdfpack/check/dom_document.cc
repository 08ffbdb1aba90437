// Loading bytes into the platform's document object, the same on both
// platforms: through a stream, as the tool's own loading does (gdf/), so
// the DOM finds the encoding itself.
#include "tools/gdfpack/check/dom_document.h"

#include "tools/gdfpack/base/memory_stream.h"

namespace gdfpack {

IXMLDOMNode* DomSession::Load(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  IStream* stream = StreamOverCopy(bytes);
  if (!stream) return nullptr;
  IXMLDOMNode* root = nullptr;
  if (IXMLDOMDocument* document = NewDomDocument()) {
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(
            document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) &&
        persist) {
      if (SUCCEEDED(persist->Load(stream))) {
        document->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&root));
      }
      persist->Release();
    }
    document->Release();
  }
  stream->Release();
  return root;
}

}  // namespace gdfpack
