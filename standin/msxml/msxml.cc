// The DOM document class of the stand-in (CLSID_DOMDocument) and the node and
// attribute map objects it hands out.  Each node object holds a reference to
// its document object and to the tree it belongs to, so a document lives as
// long as any reference to it or to one of its nodes.
//
// Faults, by site (fault_site.h).  kFail returns the armed result and
// kOutOfMemory E_OUTOFMEMORY at every site; the document is left as it was.
//   IXMLDOMDocument::QueryInterface, IXMLDOMNode::get_firstChild,
//   get_nextSibling, get_attributes, selectSingleNode,
//   IXMLDOMNamedNodeMap::getNamedItem: kNoInterface succeeds with a null
//     pointer.  The out pointer is null after any fault.
//   IXMLDOMNode::get_nodeName, get_text: kNoInterface succeeds with a null
//     BSTR.  The BSTR is null after any fault.
//   IXMLDOMNode::get_nodeValue: kNoInterface succeeds with a VT_EMPTY value.
//     The value is VT_EMPTY after any fault.
//   IXMLDOMNode::get_nodeType (NODE_INVALID after a fault),
//   IXMLDOMNamedNodeMap::get_length (0 after a fault), IXMLDOMDocument::loadXML
//   (VARIANT_FALSE after a fault, no document), IPersistStreamInit::Load (no
//   document): kNoInterface is spent without effect.
// The node methods are the same sites on the document object and its nodes.
#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/com/com_classes.h"
#include "standin/com/com_object.h"
#include "standin/msxml/msxml_load.h"
#include "standin/msxml/msxml_select.h"
#include "standin/msxml/msxml_tree.h"

namespace standin {
namespace {

using dom::NodeRef;

// Runs a method body so that no exception crosses the COM boundary: a failed allocation becomes
// E_OUTOFMEMORY and anything else thrown becomes E_FAIL. Bodies can therefore use new, strings and
// the dom functions without catching. Whatever a body wrote to an out pointer before the throw
// stays there, so those that hand out objects set it to null first.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// A method's trace arguments: the object it was called on, then the others.
std::string OnObject(const void* self, const std::string& arguments) {
  if (!TraceEnabled()) return {};
  std::string all = TracePointer(self);
  if (!arguments.empty()) all += ", " + arguments;
  return all;
}

// The BSTR belongs to the caller, who frees it with SysFreeString. Because the length is passed,
// embedded null characters survive, and an empty text gives an allocated BSTR of length 0 rather
// than null. Null therefore means that the allocation failed.
HRESULT NewBstr(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Nodes and maps point to their document while the document creates nodes and maps, so the name is
// needed first. The constructors and destructors that call AddRef and Release on it are defined
// further down, where the class is complete.
class DomDocument;

// A node other than the document node itself.
class DomNode final : public IXMLDOMNode, public ComObjectBase {
 public:
  DomNode(DomDocument* owner, NodeRef ref);
  ~DomNode() override;

  STANDIN_REFERENCE_COUNTING
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override;
  HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** child) override;
  HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** sibling) override;
  HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributes) override;
  HRESULT STDMETHODCALLTYPE get_text(BSTR* text) override;
  HRESULT STDMETHODCALLTYPE selectSingleNode(BSTR query, IXMLDOMNode** node) override;

 private:
  // A counted reference kept by hand: the constructor adds it and the destructor releases it. It
  // keeps the document object alive, while ref_ keeps the tree alive, and that may be an older
  // tree than the one the document holds now.
  DomDocument* owner_;
  NodeRef ref_;
};

// The attributes of one element.
class DomNamedNodeMap final : public IXMLDOMNamedNodeMap, public ComObjectBase {
 public:
  DomNamedNodeMap(DomDocument* owner, NodeRef element);
  ~DomNamedNodeMap() override;

  STANDIN_REFERENCE_COUNTING
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** item) override;
  HRESULT STDMETHODCALLTYPE get_length(LONG* length) override;
  HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) override;

 private:
  // Counted by hand in the same way as a node's. The map stores no list or length of its own;
  // every call asks the tree again through element_.
  DomDocument* owner_;
  NodeRef element_;
};

// Both COM interfaces it inherits bring their own IUnknown, so a cast has to say which one is
// meant. Query settles this by giving the IXMLDOMDocument side for IUnknown. The object stands for
// the document node itself and forwards the node methods to the same helpers as DomNode, with
// itself as the owner.
class DomDocument final : public IXMLDOMDocument, public IPersistStreamInit, public ComObjectBase {
 public:
  DomDocument() : tree_(dom::EmptyTree()) {}

  STANDIN_REFERENCE_COUNTING
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override;
  HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** child) override;
  HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** sibling) override;
  HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributes) override;
  HRESULT STDMETHODCALLTYPE get_text(BSTR* text) override;
  HRESULT STDMETHODCALLTYPE selectSingleNode(BSTR query, IXMLDOMNode** node) override;
  HRESULT STDMETHODCALLTYPE loadXML(BSTR xml, VARIANT_BOOL* successful) override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;

  // QueryInterface without fault injection, for the stand-in's own use.
  HRESULT Query(REFIID iid, void** object);

  // Takes the current tree under the lock and returns a reference that shares it, so the caller
  // can walk it after the lock is gone. A load on another thread then replaces tree_ without
  // freeing the tree being read.
  NodeRef Ref() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dom::DocumentRef(tree_);
  }
  // Whether `ref` is this document's node (then the document object itself
  // stands for it).
  bool IsDocumentNode(const NodeRef& ref) {
    std::lock_guard<std::mutex> lock(mutex_);
    // libxml2 lets a document be addressed as a node, so comparing addresses is enough. Only the
    // tree held at this moment is compared; the kind is tested first because the address alone
    // would not tell a plain node from another kind of reference.
    return ref.kind == dom::NodeKind::kNode &&
           ref.node == reinterpret_cast<xmlNodePtr>(tree_->doc());
  }

 private:
  // Swaps in a finished tree. Nodes and maps handed out earlier share the old tree and go on
  // reading it; it is freed when the last of them lets go.
  void Replace(dom::TreePtr tree) {
    std::lock_guard<std::mutex> lock(mutex_);
    tree_ = std::move(tree);
  }

  // Guards the tree_ pointer only, not the reading of the tree behind it. It is not recursive, so
  // code that holds it must not call Ref, IsDocumentNode or Replace.
  std::mutex mutex_;
  // Never null: the constructor starts with an empty tree, and the load methods pass Replace
  // either a tree they have checked or a new empty one. IsDocumentNode depends on this when it
  // dereferences it.
  dom::TreePtr tree_;
};

// Hands out the object for `ref`.
HRESULT HandOut(DomDocument* owner, const NodeRef& ref, IXMLDOMNode** out) {
  if (owner->IsDocumentNode(ref)) {
    owner->AddRef();
    *out = static_cast<IXMLDOMDocument*>(owner);
  } else {
    *out = new DomNode(owner, ref);
  }
  return S_OK;
}

// The methods of IXMLDOMNode, shared by the document node and the other nodes.
namespace node_calls {

// The pattern of these helpers: the fault is asked for before the arguments are checked, so an
// armed fault decides the result even for a null pointer. The trace comes after Guarded and so
// records the final result, be it a fault, a converted exception or a normal return.
HRESULT NodeName(const void* self, const NodeRef& ref, BSTR* name) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (auto armed = TakeHresultFault("IXMLDOMNode::get_nodeName", Yields::kObject)) {
      if (name) *name = nullptr;
      return *armed;
    }
    if (!name) return E_INVALIDARG;
    return NewBstr(dom::NameOf(ref), name);
  });
  return TracedHresult("IXMLDOMNode::get_nodeName", OnObject(self, TracePointer(name)), result);
}

HRESULT NodeValue(const void* self, const NodeRef& ref, VARIANT* value) {
  HRESULT result = Guarded([&]() -> HRESULT {
    // Overwrites the type without clearing the variant, so a string or object it held before would
    // not be freed; the caller passes a fresh or cleared one.
    if (value) V_VT(value) = VT_EMPTY;
    // A kNoInterface fault gives a value that is not a string (VT_EMPTY).
    if (auto armed = TakeHresultFault("IXMLDOMNode::get_nodeValue", Yields::kObject)) return *armed;
    if (!value) return E_INVALIDARG;
    std::optional<std::u16string> text = dom::ValueOf(ref);
    // A node without a value gives VT_NULL and S_FALSE. A value that is present but empty goes on
    // below and gives VT_BSTR with an empty string.
    if (!text) {
      V_VT(value) = VT_NULL;
      return S_FALSE;
    }
    BSTR bstr;
    HRESULT made = NewBstr(*text, &bstr);
    if (FAILED(made)) return made;
    // The type is set only once the string exists. If the allocation fails, the value stays
    // VT_EMPTY and the caller can still pass it to VariantClear.
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = bstr;
    return S_OK;
  });
  return TracedHresult("IXMLDOMNode::get_nodeValue", OnObject(self, TracePointer(value)), result);
}

HRESULT NodeType(const void* self, const NodeRef& ref, DOMNodeType* type) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (auto armed = TakeHresultFault("IXMLDOMNode::get_nodeType", Yields::kNothing)) {
      if (type) *type = NODE_INVALID;
      return *armed;
    }
    if (!type) return E_INVALIDARG;
    *type = dom::TypeOf(ref);
    return S_OK;
  });
  return TracedHresult("IXMLDOMNode::get_nodeType", OnObject(self, TracePointer(type)), result);
}

// Shared by get_firstChild and get_nextSibling: step makes the one move in the tree, and site
// names the method for both the fault and the trace. When there is nothing to move to, the result
// is S_FALSE with a null pointer. S_FALSE passes SUCCEEDED, so callers must test the pointer or
// compare with S_OK.
HRESULT Related(const char* site, DomDocument* owner, const void* self, const NodeRef& ref,
                IXMLDOMNode** out, std::optional<NodeRef> (*step)(const NodeRef&)) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (out) *out = nullptr;
    if (auto armed = TakeHresultFault(site, Yields::kObject)) return *armed;
    if (!out) return E_INVALIDARG;
    std::optional<NodeRef> related = step(ref);
    if (!related) return S_FALSE;
    return HandOut(owner, *related, out);
  });
  return TracedHresult(site, OnObject(self, TracePointer(out)), result);
}

HRESULT Attributes(DomDocument* owner, const void* self, const NodeRef& ref,
                   IXMLDOMNamedNodeMap** attributes) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (attributes) *attributes = nullptr;
    if (auto armed = TakeHresultFault("IXMLDOMNode::get_attributes", Yields::kObject)) {
      return *armed;
    }
    if (!attributes) return E_INVALIDARG;
    // A node that cannot have attributes gets S_FALSE and no map. The new map's first reference
    // goes to the caller, and the map itself takes one on the document.
    if (!dom::HasAttributes(ref)) return S_FALSE;
    *attributes = new DomNamedNodeMap(owner, ref);
    return S_OK;
  });
  return TracedHresult("IXMLDOMNode::get_attributes", OnObject(self, TracePointer(attributes)),
                       result);
}

HRESULT Text(const void* self, const NodeRef& ref, BSTR* text) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (auto armed = TakeHresultFault("IXMLDOMNode::get_text", Yields::kObject)) {
      if (text) *text = nullptr;
      return *armed;
    }
    if (!text) return E_INVALIDARG;
    return NewBstr(dom::TextOf(ref), text);
  });
  return TracedHresult("IXMLDOMNode::get_text", OnObject(self, TracePointer(text)), result);
}

HRESULT Select(DomDocument* owner, const void* self, const NodeRef& ref, BSTR query,
               IXMLDOMNode** node) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (node) *node = nullptr;
    if (auto armed = TakeHresultFault("IXMLDOMNode::selectSingleNode", Yields::kObject)) {
      return *armed;
    }
    if (!query || !node) return E_INVALIDARG;
    NodeRef found;
    // The result separates a query that matches nothing, S_FALSE, from one that cannot be
    // evaluated, E_FAIL. A match goes through HandOut because the query may find the document
    // node, for which the document object must be returned.
    switch (dom::SelectFirst(ref, WideView(query), &found)) {
      case dom::SelectResult::kFound:
        return HandOut(owner, found, node);
      case dom::SelectResult::kNone:
        return S_FALSE;
      case dom::SelectResult::kBadExpression:
        break;
    }
    return E_FAIL;
  });
  return TracedHresult("IXMLDOMNode::selectSingleNode",
                       OnObject(self, TraceText(query) + ", " + TracePointer(node)), result);
}

}  // namespace node_calls

DomNode::DomNode(DomDocument* owner, NodeRef ref) : owner_(owner), ref_(std::move(ref)) {
  owner_->AddRef();
}

// This may release the last reference and destroy the document before ref_ is destroyed. That does
// no harm, because ref_ has its own share of the tree.
DomNode::~DomNode() { owner_->Release(); }

// Unlike the document's QueryInterface, this is neither a fault site nor traced. Asking a node for
// IXMLDOMDocument gives E_NOINTERFACE.
HRESULT DomNode::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IXMLDOMNode)) {
    AddRef();
    *object = static_cast<IXMLDOMNode*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT DomNode::get_nodeName(BSTR* name) { return node_calls::NodeName(this, ref_, name); }
HRESULT DomNode::get_nodeValue(VARIANT* value) { return node_calls::NodeValue(this, ref_, value); }
HRESULT DomNode::get_nodeType(DOMNodeType* type) { return node_calls::NodeType(this, ref_, type); }
HRESULT DomNode::get_firstChild(IXMLDOMNode** child) {
  return node_calls::Related("IXMLDOMNode::get_firstChild", owner_, this, ref_, child,
                             dom::FirstChild);
}
HRESULT DomNode::get_nextSibling(IXMLDOMNode** sibling) {
  return node_calls::Related("IXMLDOMNode::get_nextSibling", owner_, this, ref_, sibling,
                             dom::NextSibling);
}
HRESULT DomNode::get_attributes(IXMLDOMNamedNodeMap** attributes) {
  return node_calls::Attributes(owner_, this, ref_, attributes);
}
HRESULT DomNode::get_text(BSTR* text) { return node_calls::Text(this, ref_, text); }
HRESULT DomNode::selectSingleNode(BSTR query, IXMLDOMNode** node) {
  return node_calls::Select(owner_, this, ref_, query, node);
}

DomNamedNodeMap::DomNamedNodeMap(DomDocument* owner, NodeRef element)
    : owner_(owner), element_(std::move(element)) {
  owner_->AddRef();
}

DomNamedNodeMap::~DomNamedNodeMap() { owner_->Release(); }

HRESULT DomNamedNodeMap::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IXMLDOMNamedNodeMap)) {
    AddRef();
    *object = static_cast<IXMLDOMNamedNodeMap*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The name arrives as UTF-16 and is converted because the lookup takes UTF-8. An unknown name is
// not an error: it gives S_FALSE and a null item. The attribute found is handed out as a node that
// holds the document itself, so it can outlive this map.
HRESULT DomNamedNodeMap::getNamedItem(BSTR name, IXMLDOMNode** item) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (item) *item = nullptr;
    if (auto armed = TakeHresultFault("IXMLDOMNamedNodeMap::getNamedItem", Yields::kObject)) {
      return *armed;
    }
    if (!name || !item) return E_INVALIDARG;
    std::string utf8;
    // A name with an unpaired surrogate names no attribute.
    if (!Utf16ToUtf8Strict(WideView(name), &utf8)) return S_FALSE;
    std::optional<NodeRef> attribute = dom::NamedAttribute(element_, utf8);
    if (!attribute) return S_FALSE;
    return HandOut(owner_, *attribute, item);
  });
  return TracedHresult("IXMLDOMNamedNodeMap::getNamedItem",
                       OnObject(this, TraceText(name) + ", " + TracePointer(item)), result);
}

HRESULT DomNamedNodeMap::get_length(LONG* length) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (auto armed = TakeHresultFault("IXMLDOMNamedNodeMap::get_length", Yields::kNothing)) {
      if (length) *length = 0;
      return *armed;
    }
    if (!length) return E_INVALIDARG;
    *length = dom::AttributeCount(element_);
    return S_OK;
  });
  return TracedHresult("IXMLDOMNamedNodeMap::get_length", OnObject(this, TracePointer(length)),
                       result);
}

// As MSXML's: S_FALSE and no node for an index outside the map.
HRESULT DomNamedNodeMap::get_item(LONG index, IXMLDOMNode** item) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (!item) return E_INVALIDARG;
    *item = nullptr;
    std::optional<NodeRef> attribute = dom::AttributeAt(element_, index);
    if (!attribute) return S_FALSE;
    return HandOut(owner_, *attribute, item);
  });
  return TracedHresult("IXMLDOMNamedNodeMap::get_item",
                       OnObject(this, std::to_string(index) + ", " + TracePointer(item)), result);
}

// IUnknown, IXMLDOMNode and IXMLDOMDocument all give the same pointer, as COM requires IUnknown to
// be the same however it is asked for. The IPersistStreamInit pointer has a different address, so
// two interface pointers must be compared through IUnknown.
HRESULT DomDocument::Query(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IXMLDOMNode) ||
      IsEqualIID(iid, IID_IXMLDOMDocument)) {
    AddRef();
    *object = static_cast<IXMLDOMDocument*>(this);
    return S_OK;
  }
  if (IsEqualIID(iid, IID_IPersistStreamInit)) {
    AddRef();
    *object = static_cast<IPersistStreamInit*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT DomDocument::QueryInterface(REFIID iid, void** object) {
  HRESULT result;
  if (auto armed = TakeHresultFault("IXMLDOMDocument::QueryInterface", Yields::kObject)) {
    if (object) *object = nullptr;
    result = *armed;
  } else {
    result = Query(iid, object);
  }
  return TracedHresult(
      "IXMLDOMDocument::QueryInterface",
      OnObject(static_cast<IXMLDOMDocument*>(this), TraceGuid(iid) + ", " + TracePointer(object)),
      result);
}

// Ref is called once for each call, so the helper reads one tree from start to end even if another
// thread loads a new document meanwhile.
HRESULT DomDocument::get_nodeName(BSTR* name) { return node_calls::NodeName(this, Ref(), name); }
HRESULT DomDocument::get_nodeValue(VARIANT* value) {
  return node_calls::NodeValue(this, Ref(), value);
}
HRESULT DomDocument::get_nodeType(DOMNodeType* type) {
  return node_calls::NodeType(this, Ref(), type);
}
HRESULT DomDocument::get_firstChild(IXMLDOMNode** child) {
  return node_calls::Related("IXMLDOMNode::get_firstChild", this, this, Ref(), child,
                             dom::FirstChild);
}
HRESULT DomDocument::get_nextSibling(IXMLDOMNode** sibling) {
  return node_calls::Related("IXMLDOMNode::get_nextSibling", this, this, Ref(), sibling,
                             dom::NextSibling);
}
HRESULT DomDocument::get_attributes(IXMLDOMNamedNodeMap** attributes) {
  return node_calls::Attributes(this, this, Ref(), attributes);
}
HRESULT DomDocument::get_text(BSTR* text) { return node_calls::Text(this, Ref(), text); }
HRESULT DomDocument::selectSingleNode(BSTR query, IXMLDOMNode** node) {
  return node_calls::Select(this, this, Ref(), query, node);
}

// Loading replaces the document; a document that does not load leaves it
// empty, as MSXML does.
HRESULT DomDocument::loadXML(BSTR xml, VARIANT_BOOL* successful) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (successful) *successful = VARIANT_FALSE;
    if (auto armed = TakeHresultFault("IXMLDOMDocument::loadXML", Yields::kNothing)) return *armed;
    if (!successful) return E_INVALIDARG;
    // The new tree is built completely before Replace, so other threads see either the old
    // document or the new one. If building it throws, the old document stays. A text that does not
    // parse is no COM failure here: it empties the document and returns S_FALSE, where Load
    // returns E_FAIL.
    dom::TreePtr tree = dom::ParseText(WideView(xml));
    if (!tree) {
      Replace(dom::EmptyTree());
      return S_FALSE;
    }
    Replace(std::move(tree));
    *successful = VARIANT_TRUE;
    return S_OK;
  });
  return TracedHresult("IXMLDOMDocument::loadXML",
                       OnObject(static_cast<IXMLDOMDocument*>(this),
                                TraceText(xml) + ", " + TracePointer(successful)),
                       result);
}

HRESULT DomDocument::Load(LPSTREAM stream) {
  HRESULT result = Guarded([&]() -> HRESULT {
    if (auto armed = TakeHresultFault("IPersistStreamInit::Load", Yields::kNothing)) return *armed;
    if (!stream) return E_INVALIDARG;
    // The parser can only report that it got no tree, so the stream's own error is kept here and
    // returned in place of a general E_FAIL.
    HRESULT readResult = S_OK;
    dom::TreePtr tree = dom::ParseBytes([&](char* buffer, int size) -> int {
      ULONG read = 0;
      HRESULT hr = stream->Read(buffer, static_cast<ULONG>(size), &read);
      if (FAILED(hr)) {
        readResult = hr;
        return -1;
      }
      // Keeps a stream that claims too much from moving the reader past its buffer: asked for 4000
      // bytes and told 5000, it returns 4000. A short read is fine, as the reader then asks for
      // the rest: after 1000 of 4000 it asks for 3000. Returning 0 ends the input.
      return static_cast<int>(std::min<ULONG>(read, static_cast<ULONG>(size)));
    });
    // A read error counts even if a tree came out of the bytes before it, since that content could
    // be incomplete.
    if (FAILED(readResult) || !tree) {
      Replace(dom::EmptyTree());
      return FAILED(readResult) ? readResult : E_FAIL;
    }
    Replace(std::move(tree));
    return S_OK;
  });
  // Traces the IPersistStreamInit pointer, the one the caller used, so the same document appears
  // here under another address than in the loadXML trace.
  return TracedHresult("IPersistStreamInit::Load",
                       OnObject(static_cast<IPersistStreamInit*>(this), TracePointer(stream)),
                       result);
}

}  // namespace

// Uses Query rather than QueryInterface, so that creating a document does not use up a fault armed
// for that site. The document starts with one reference. A supported interface raises it to two
// and Release brings it back to one, the caller's; an unsupported one leaves it at one, so Release
// destroys the document and *object stays null.
HRESULT CreateDomDocument(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return Guarded([&]() -> HRESULT {
    auto* document = new DomDocument();
    HRESULT result = document->Query(iid, object);
    document->Release();
    return result;
  });
}

}  // namespace standin
