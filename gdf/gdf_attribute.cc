#include "gdf/gdf_attribute.h"

#include "common/wide_string.h"

HRESULT ReadAttributeText(IXMLDOMNode* node, const WCHAR* attributeName, WCHAR* text) {
  if (!node || !attributeName || !text) return E_INVALIDARG;

  bool found = false;
  BSTR name = SysAllocString(attributeName);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (name && SUCCEEDED(node->get_attributes(&attributes)) && attributes) {
    IXMLDOMNode* attribute = nullptr;
    if (SUCCEEDED(attributes->getNamedItem(name, &attribute)) && attribute) {
      VARIANT value;
      VariantInit(&value);
      if (SUCCEEDED(attribute->get_nodeValue(&value)) && V_VT(&value) == VT_BSTR) {
        // A longer value is cut to its first 255 characters and still counts.
        BoundedCopy(text, kAttributeTextSize, V_BSTR(&value) ? V_BSTR(&value) : W(""));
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
