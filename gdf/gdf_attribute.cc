/*
 * Looks up a named attribute on an XML node and lends its string value to a callback. The buffer
 * reader is the same lookup with a copying callback, so both agree on what counts as absent,
 * failed COM calls and a failed name allocation included.
 */
#include "gdf/gdf_attribute.h"

#include "common/wide_string.h"

namespace {

// A longer value is cut to its first 255 characters and still counts.
void CopyCut(const WCHAR* value, void* text) {
  BoundedCopy(static_cast<WCHAR*>(text), kAttributeTextSize, value);
}

}  // namespace

HRESULT UseAttributeValue(IXMLDOMNode* node, const WCHAR* attributeName, AttributeValueUse use,
                          void* context) {
  if (!node || !attributeName || !use) return E_INVALIDARG;

  bool found = false;
  BSTR name = SysAllocString(attributeName);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (name && SUCCEEDED(node->get_attributes(&attributes)) && attributes) {
    IXMLDOMNode* attribute = nullptr;
    if (SUCCEEDED(attributes->getNamedItem(name, &attribute)) && attribute) {
      VARIANT value;
      VariantInit(&value);
      if (SUCCEEDED(attribute->get_nodeValue(&value)) && V_VT(&value) == VT_BSTR) {
        // VariantClear below frees the string, so `use` must copy whatever it wants to keep. A
        // null BSTR is a valid empty string.
        use(V_BSTR(&value) ? V_BSTR(&value) : W(""), context);
        found = true;
      }
      VariantClear(&value);
      attribute->Release();
    }
    attributes->Release();
  }
  SysFreeString(name);
  return found ? S_OK : S_FALSE;
}

HRESULT ReadAttributeText(IXMLDOMNode* node, const WCHAR* attributeName, WCHAR* text) {
  if (!text) return E_INVALIDARG;
  return UseAttributeValue(node, attributeName, CopyCut, text);
}
