// The XML DOM as the system uses it: MSXML's default document, its whitespace
// handling, selection and attributes, loaded from text and from a stream.
#include <cstddef>
#include <cstring>
#include <string>

#include "tests/conformance/conformance.h"
#include "tests/conformance/dom_cases.h"

namespace {

// Checks an XML DOM through its COM interfaces: small helpers wrap one call each, check its result
// code together with its output, and hand the node on to the test. Tests load a document from text
// or a stream, then walk it with Select, FirstChild and NextSibling and compare names, types and
// attributes. A helper that returns an interface pointer passes its reference to the caller, which
// must release it, and null means there is nothing to release. ComScope has to outlive every such
// pointer, so each test declares it first.
unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

IXMLDOMDocument* NewDocument() {
  IXMLDOMDocument* document = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IXMLDOMDocument, reinterpret_cast<void**>(&document));
  ok(hr == S_OK && document, "CoCreateInstance: %#x\n", Hex(hr));
  return document;
}

// Returns the document even when loading failed, with the failure already recorded by the check;
// the later selections then fail too. Null means only that no document could be created.
IXMLDOMDocument* LoadText(const WCHAR* xml) {
  IXMLDOMDocument* document = NewDocument();
  if (!document) return nullptr;
  BSTR text = SysAllocString(xml);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  HRESULT hr = document->loadXML(text, &loaded);
  SysFreeString(text);
  ok(hr == S_OK && loaded == VARIANT_TRUE, "loadXML %s: %#x\n", conformance::Narrow(xml).c_str(),
     Hex(hr));
  return document;
}

// The node `query` selects from `node`; checks the result code against
// whether a node is expected.
IXMLDOMNode* Select(IXMLDOMNode* node, const WCHAR* query, bool expected = true) {
  // Starts as a non-null value, its own address, so that the S_FALSE case proves that the call
  // itself wrote null. It must not be used as a node unless the call returned S_OK.
  IXMLDOMNode* found = reinterpret_cast<IXMLDOMNode*>(&found);
  BSTR text = SysAllocString(query);
  HRESULT hr = node->selectSingleNode(text, &found);
  SysFreeString(text);
  if (expected) {
    ok(hr == S_OK && found, "%s: got %#x\n", conformance::Narrow(query).c_str(), Hex(hr));
  } else {
    ok(hr == S_FALSE && !found, "%s: got %#x, %p\n", conformance::Narrow(query).c_str(), Hex(hr),
       static_cast<void*>(found));
  }
  // Goes by the result code rather than the pointer, which may still hold the starting value after
  // a failed call. A node found against expectation is returned too, so the caller can release it.
  return hr == S_OK ? found : nullptr;
}

bool HasName(IXMLDOMNode* node, const WCHAR* expected) {
  BSTR name = nullptr;
  HRESULT hr = node->get_nodeName(&name);
  bool same = hr == S_OK && conformance::SameText(name, expected);
  ok(same, "name: %#x %s, expected %s\n", Hex(hr), conformance::Narrow(name).c_str(),
     conformance::Narrow(expected).c_str());
  // SysFreeString accepts null, so a failed get_nodeName needs no case of its own.
  SysFreeString(name);
  return same;
}

DOMNodeType TypeOf(IXMLDOMNode* node) {
  // What the caller gets if the call fails without writing a type; it equals none of the types the
  // tests compare with.
  DOMNodeType type = NODE_INVALID;
  HRESULT hr = node->get_nodeType(&type);
  ok(hr == S_OK, "get_nodeType: %#x\n", Hex(hr));
  return type;
}

IXMLDOMNode* NextSibling(IXMLDOMNode* node) {
  IXMLDOMNode* next = nullptr;
  HRESULT hr = node->get_nextSibling(&next);
  // The result code and the pointer must agree: S_OK with a node, S_FALSE without one. The last
  // sibling is thus a normal answer and not an error.
  ok(hr == (next ? S_OK : S_FALSE), "get_nextSibling: %#x\n", Hex(hr));
  return next;
}

IXMLDOMNode* FirstChild(IXMLDOMNode* node) {
  IXMLDOMNode* child = nullptr;
  HRESULT hr = node->get_firstChild(&child);
  ok(hr == (child ? S_OK : S_FALSE), "get_firstChild: %#x\n", Hex(hr));
  return child;
}

// Checks the attribute `name` of `node` as the system reads it: its value,
// or S_FALSE and no node when `expected` is null.
void CheckAttribute(IXMLDOMNode* node, const WCHAR* name, const WCHAR* expected) {
  IXMLDOMNamedNodeMap* map = nullptr;
  HRESULT hr = node->get_attributes(&map);
  ok(hr == S_OK && map, "get_attributes: %#x\n", Hex(hr));
  if (!map) return;
  BSTR text = SysAllocString(name);
  // Non-null at first, as in Select, to show that a missing attribute makes getNamedItem store
  // null.
  IXMLDOMNode* attribute = reinterpret_cast<IXMLDOMNode*>(&attribute);
  hr = map->getNamedItem(text, &attribute);
  SysFreeString(text);
  if (!expected) {
    ok(hr == S_FALSE && !attribute, "%s: got %#x, %p\n", conformance::Narrow(name).c_str(), Hex(hr),
       static_cast<void*>(attribute));
  } else {
    ok(hr == S_OK && attribute, "%s: got %#x\n", conformance::Narrow(name).c_str(), Hex(hr));
  }
  // The result code is tested first because the pointer may still be the starting value. This also
  // runs for an attribute that should not exist: its value is compared with null, which fails and
  // prints what was found, and the node is released.
  if (hr == S_OK && attribute) {
    VARIANT value;
    VariantInit(&value);
    hr = attribute->get_nodeValue(&value);
    ok(hr == S_OK && V_VT(&value) == VT_BSTR, "get_nodeValue: %#x, type %u\n", Hex(hr),
       static_cast<unsigned>(V_VT(&value)));
    if (V_VT(&value) == VT_BSTR) {
      ok(conformance::SameText(V_BSTR(&value), expected), "%s: got %s\n",
         conformance::Narrow(name).c_str(), conformance::Narrow(V_BSTR(&value)).c_str());
    }
    // Frees the string inside the variant, so it has to come after the last use of V_BSTR.
    VariantClear(&value);
    attribute->Release();
  }
  map->Release();
}

// Keeps COM initialized for the length of a test. As the first local it is destroyed last,
// including on an early return, so CoUninitialize runs after the interfaces have been released.
struct ComScope {
  ComScope() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ok(SUCCEEDED(hr), "CoInitializeEx: %#x\n", Hex(hr));
  }
  ~ComScope() { CoUninitialize(); }
};

}  // namespace

// The line breaks, tabs and spaces around the elements must leave no text nodes: the first child
// of r is a, the next is b, and nothing follows b.
CONFORMANCE_TEST(dom_whitespace_between_elements_is_dropped) {
  ComScope com;
  IXMLDOMDocument* document = LoadText(W("<r>\n  <a/>\n\t<b/>  \r\n</r>"));
  if (!document) return;
  IXMLDOMNode* r = Select(document, W("r"));
  if (r) {
    IXMLDOMNode* a = FirstChild(r);
    if (a) {
      HasName(a, W("a"));
      IXMLDOMNode* b = NextSibling(a);
      if (b) {
        HasName(b, W("b"));
        IXMLDOMNode* end = NextSibling(b);
        ok(end == nullptr, "a node after b\n");
        if (end) end->Release();
        b->Release();
      }
      a->Release();
    }
    r->Release();
  }
  document->Release();
}

CONFORMANCE_TEST(dom_comment_is_a_sibling) {
  ComScope com;
  IXMLDOMDocument* document =
      LoadText(W("<Play>\n  <!-- main -->\n  <Primary/>\n  <Task name=\"Two\"/>\n</Play>"));
  if (!document) return;
  IXMLDOMNode* play = Select(document, W("/Play"));
  if (play) {
    IXMLDOMNode* comment = FirstChild(play);
    if (comment) {
      ok(TypeOf(comment) == NODE_COMMENT, "first child is not the comment\n");
      // Preset to a non-null value, so that the check sees the call clear it for a node type that
      // has no attributes.
      IXMLDOMNamedNodeMap* map = reinterpret_cast<IXMLDOMNamedNodeMap*>(&map);
      HRESULT hr = comment->get_attributes(&map);
      ok(hr == S_FALSE && !map, "a comment's attributes: %#x %p\n", Hex(hr),
         static_cast<void*>(map));
      VARIANT value;
      VariantInit(&value);
      hr = comment->get_nodeValue(&value);
      // The value is the text between the comment marks with its spaces kept: " main ", not
      // "main".
      ok(hr == S_OK && V_VT(&value) == VT_BSTR &&
             conformance::SameText(V_BSTR(&value), W(" main ")),
         "comment value: %#x\n", Hex(hr));
      VariantClear(&value);
      IXMLDOMNode* primary = NextSibling(comment);
      if (primary) {
        HasName(primary, W("Primary"));
        IXMLDOMNode* task = NextSibling(primary);
        if (task) {
          CheckAttribute(task, W("name"), W("Two"));
          task->Release();
        }
        primary->Release();
      }
      comment->Release();
    }
    // A relative query starts at the node it is called on, so this finds the child of Play,
    // stepping over the comment before it.
    IXMLDOMNode* primary = Select(play, W("Primary"));
    if (primary) {
      ok(TypeOf(primary) == NODE_ELEMENT, "selected a node that is not the element\n");
      primary->Release();
    }
    play->Release();
  }
  document->Release();
}

CONFORMANCE_TEST(dom_utf16_stream_with_byte_order_mark) {
  ComScope com;
  const WCHAR* xml =
      W("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r v=\"caf\u00e9 \u20ac\"><a/></r>");
  // The byte order mark for little-endian UTF-16. The units below must follow in the same order,
  // low byte first: U+20AC is added as AC 20.
  std::string bytes = "\xFF\xFE";
  for (const WCHAR* unit = xml; *unit; ++unit) {
    unsigned value = static_cast<unsigned>(*unit);
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
  }
  // Movable memory, the kind CreateStreamOnHGlobal works on. It has to be locked to get an address
  // and unlocked again once it is filled.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  void* data = block ? GlobalLock(block) : nullptr;
  ok(data != nullptr, "GlobalAlloc/GlobalLock failed\n");
  if (!data) {
    if (block) GlobalFree(block);
    return;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which frees it on its last release. From here the block is
  // freed by hand only if no stream was made.
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, &stream);
  ok(hr == S_OK && stream, "CreateStreamOnHGlobal: %#x\n", Hex(hr));
  if (!stream) {
    GlobalFree(block);
    return;
  }
  IXMLDOMDocument* document = NewDocument();
  if (document) {
    IPersistStreamInit* persist = nullptr;
    hr = document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
    ok(hr == S_OK && persist, "IPersistStreamInit: %#x\n", Hex(hr));
    if (persist) {
      hr = persist->Load(stream);
      ok(hr == S_OK, "Load: %#x\n", Hex(hr));
      persist->Release();
    }
    IXMLDOMNode* node = nullptr;
    hr = document->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&node));
    ok(hr == S_OK && node, "IXMLDOMNode: %#x\n", Hex(hr));
    // node is a second reference to the same object and keeps it alive, so the document pointer
    // can be given up here, whether or not node was obtained.
    document->Release();
    if (node) {
      IXMLDOMNode* a = Select(node, W("//r/a"));
      if (a) a->Release();
      IXMLDOMNode* r = Select(node, W("r"));
      if (r) {
        // The two characters outside ASCII show that the stream was decoded as UTF-16 in the right
        // byte order.
        CheckAttribute(r, W("v"), W("caf\u00e9 \u20ac"));
        r->Release();
      }
      node->Release();
    }
  }
  stream->Release();
}

// The elements are in a default namespace, yet a query with plain names, without a prefix, must
// still find them.
CONFORMANCE_TEST(dom_default_namespace_does_not_hide_elements) {
  ComScope com;
  IXMLDOMDocument* document =
      LoadText(W("<GameDefinitionFile xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">"
                 "<GameDefinition><Play><Primary/></Play></GameDefinition></GameDefinitionFile>"));
  if (!document) return;
  IXMLDOMNode* primary = Select(document, W("//GameDefinitionFile/GameDefinition/Play/Primary"));
  if (primary) {
    HasName(primary, W("Primary"));
    primary->Release();
  }
  // MSXML also lists the declaration among the element's attributes as
  // "xmlns"; Wine does not, so that is left to the stand-in's own tests.
  document->Release();
}

// Every row of the shared tables.
CONFORMANCE_TEST(dom_first_match_in_document_order) {
  ComScope com;
  // One document serves all rows, since selecting does not change it. For "//a/b" the first b, id
  // 1, is passed over because its parent is x, and the answer is id 2; "//b/b" needs a b inside a
  // b and gives id 5.
  IXMLDOMDocument* document = LoadText(dom_cases::kOrderDocument);
  if (!document) return;
  std::size_t index = 0;
  for (const dom_cases::SelectCase& c : dom_cases::kSelections) {
    // Must be a named object that lives to the end of the loop body, so that the checks made by
    // the helpers count towards this row.
    const conformance::Row marked("dom_cases::kSelections", index++, c.wine);
    IXMLDOMNode* found = Select(document, c.query, c.name != nullptr);
    if (found) {
      HasName(found, c.name);
      // A null id in the table asks for the attribute to be absent, as in the row that selects the
      // element a.
      CheckAttribute(found, W("id"), c.id);
      found->Release();
    }
  }
  document->Release();
}

CONFORMANCE_TEST(dom_attributes) {
  ComScope com;
  // Loading has to expand the values before they are compared: "&dir;\game.exe" reads as
  // "bin\game.exe", "&#65;" as "A", and the tab in spaced as a space.
  IXMLDOMDocument* document = LoadText(dom_cases::kAttributeDocument);
  if (!document) return;
  IXMLDOMNode* task = Select(document, dom_cases::kAttributeElement);
  if (task) {
    std::size_t index = 0;
    for (const dom_cases::AttributeCase& c : dom_cases::kAttributes) {
      const conformance::Row marked("dom_cases::kAttributes", index++, c.wine);
      CheckAttribute(task, c.name, c.value);
    }
    // Made after the loop, when no row is active, so a failure here counts against the test even
    // under Wine. An element has no value of its own: the call gives S_FALSE and a VT_NULL
    // variant.
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = task->get_nodeValue(&value);
    ok(hr == S_FALSE && V_VT(&value) == VT_NULL, "an element's value: %#x, type %u\n", Hex(hr),
       static_cast<unsigned>(V_VT(&value)));
    VariantClear(&value);
    task->Release();
  }
  // The document node, unlike its root element, has no attribute map; the non-null start shows
  // that the call stores null.
  IXMLDOMNamedNodeMap* map = reinterpret_cast<IXMLDOMNamedNodeMap*>(&map);
  HRESULT hr = document->get_attributes(&map);
  ok(hr == S_FALSE && !map, "the document's attributes: %#x\n", Hex(hr));
  document->Release();
}
