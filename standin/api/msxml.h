// The XML DOM of the stand-in: the part of MSXML's document object model that
// the system and its conformance tests use.
#pragma once

#include "standin/api/memory.h"
#include "standin/api/oleauto.h"

enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};

// Declared ahead because nodes hand out attribute maps and maps hand out nodes; pointers are
// enough to break the circle.
struct IXMLDOMNamedNodeMap;

struct IXMLDOMNode : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) = 0;
  // The caller owns what the VARIANT receives and clears it with VariantClear. An element has no
  // value of its own: its text is reached through get_text or its child nodes.
  virtual HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) = 0;
  // A walk over children starts here and goes on with get_nextSibling. The end is S_FALSE with a
  // null pointer, which SUCCEEDED accepts, so the pointer has to be tested too. Each node returned
  // carries a reference to release.
  virtual HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** child) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** sibling) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_text(BSTR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE selectSingleNode(BSTR query, IXMLDOMNode** node) = 0;

 protected:
  ~IXMLDOMNode() = default;
};

// A document is itself a node, so selectSingleNode and the child walk can start on it without a
// QueryInterface.
struct IXMLDOMDocument : public IXMLDOMNode {
  // Malformed XML gives S_FALSE and VARIANT_FALSE. Since S_FALSE passes SUCCEEDED, a caller must
  // look at the flag or compare with S_OK.
  virtual HRESULT STDMETHODCALLTYPE loadXML(BSTR xml, VARIANT_BOOL* successful) = 0;

 protected:
  ~IXMLDOMDocument() = default;
};

struct IXMLDOMNamedNodeMap : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_length(LONG* length) = 0;
  // Indexes run from 0 to get_length minus 1.
  virtual HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) = 0;

 protected:
  ~IXMLDOMNamedNodeMap() = default;
};

// Not a base of IXMLDOMDocument, so a document's loader is reached by QueryInterface. Loading
// starts at the stream's current position: a stream just written must first be moved back to its
// start.
struct IPersistStreamInit : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) = 0;

 protected:
  ~IPersistStreamInit() = default;
};

// {2933BF90-7B36-11D2-B20E-00C04F983E60}
inline const CLSID CLSID_DOMDocument = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {2933BF80-7B36-11D2-B20E-00C04F983E60}
inline const IID IID_IXMLDOMNode = {
    0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {2933BF81-7B36-11D2-B20E-00C04F983E60}
inline const IID IID_IXMLDOMDocument = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {2933BF83-7B36-11D2-B20E-00C04F983E60}
inline const IID IID_IXMLDOMNamedNodeMap = {
    0x2933BF83, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {7FD52380-4E07-101B-AE2D-08002B2EC713}
inline const IID IID_IPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
