// Loading bytes into the platform's document object, the same on both
// platforms: through a stream, as the tool's own loading does (gdf/), so
// the DOM finds the encoding itself.
#include "tools/gdfpack/check/dom_document.h"

#include <cstring>

namespace gdfpack {

namespace {

// A stream over a copy of `bytes` (the block's size is theirs) that frees
// the copy on its last release; null for no bytes.
IStream* StreamOf(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  void* copy = block ? GlobalLock(block) : nullptr;
  if (!copy) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(copy, bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
    GlobalFree(block);
    return nullptr;
  }
  return stream;
}

}  // namespace

IXMLDOMNode* DomSession::Load(const std::string& bytes) {
  IStream* stream = StreamOf(bytes);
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
