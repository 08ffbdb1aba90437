#include "gdf/gdf_document.h"

#include <cstring>

#include "common/run_log.h"

namespace {

// Copies the GDF resource of the module into a new movable block.  The
// module is loaded as a data file only, so none of its code runs in this
// (elevated) process and 32- and 64-bit modules both load; it is unloaded
// once the bytes are copied.  LOAD_LIBRARY_AS_DATAFILE alone is the form
// every Windows from XP on accepts: XP and Server 2003 refuse a call that
// adds the Vista-only LOAD_LIBRARY_AS_IMAGE_RESOURCE.
HGLOBAL CopyGdfResource(const WCHAR* modulePath) {
  HMODULE module = LoadLibraryExW(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    LogLastError(W("Module %s: not loaded"), modulePath);
    return nullptr;
  }
  LogStep(W("Module %s: loaded as a data file"), modulePath);

  HGLOBAL block = nullptr;
  HRSRC info = FindResourceW(module, GDF_RESOURCE_NAME, GDF_RESOURCE_TYPE);
  if (!info) LogLastError(W("GDF resource DATA/__GDF_XML: not found in the module"));
  HGLOBAL data = info ? LoadResource(module, info) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  DWORD size = bytes ? SizeofResource(module, info) : 0;
  if (info && size == 0) LogStep(W("GDF resource DATA/__GDF_XML: found, but empty or unreadable"));
  if (size != 0) {
    LogStep(W("GDF resource DATA/__GDF_XML: found, %d bytes"), static_cast<std::int32_t>(size));
    block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* copy = block ? GlobalLock(block) : nullptr;
    if (copy) {
      std::memcpy(copy, bytes, size);
      GlobalUnlock(block);
    } else if (block) {
      GlobalFree(block);
      block = nullptr;
    }
  }
  FreeLibrary(module);
  return block;
}

}  // namespace

HRESULT LoadGdfDocument(IXMLDOMNode** slot, const WCHAR* modulePath) {
  if (!slot || !modulePath) return E_INVALIDARG;
  if (*slot) {
    (*slot)->Release();
    *slot = nullptr;
  }

  HGLOBAL block = CopyGdfResource(modulePath);
  if (!block) return E_FAIL;

  // The stream owns the block from here on and frees it on its final
  // release, whoever holds that last reference.
  IStream* stream = nullptr;
  CreateStreamOnHGlobal(block, TRUE, &stream);
  if (!stream) {
    GlobalFree(block);
    return E_FAIL;
  }

  IXMLDOMDocument* document = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IXMLDOMDocument, reinterpret_cast<void**>(&document))) &&
      document) {
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(
            document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) &&
        persist) {
      const HRESULT loaded = persist->Load(stream);
      if (SUCCEEDED(loaded)) {
        document->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(slot));
      } else {
        LogResult(loaded, W("GDF: not read as an XML document"));
      }
      persist->Release();
    }
    document->Release();
  }
  stream->Release();
  return *slot ? S_OK : E_FAIL;
}

HRESULT SelectGdfNode(IXMLDOMNode* node, const WCHAR* expression, IXMLDOMNode** selected) {
  if (!node || !expression || !selected) return E_INVALIDARG;
  *selected = nullptr;
  BSTR query = SysAllocString(expression);
  if (!query) return E_OUTOFMEMORY;
  HRESULT result = node->selectSingleNode(query, selected);
  SysFreeString(query);
  if (result == S_OK && !*selected) result = S_FALSE;
  if (result != S_OK && *selected) {
    (*selected)->Release();
    *selected = nullptr;
  }
  return result;
}
