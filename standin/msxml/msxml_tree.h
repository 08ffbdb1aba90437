// The tree behind the stand-in's XML DOM: a loaded libxml2 document, the node
// references that the DOM's COM objects hold, and what each node shows
// through the DOM (type, name, value, text, children, siblings, attributes).
// Documents are loaded by msxml_load.h.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace standin::dom {

// One loaded document, freed with its last holder.  The tree is never changed
// once it is shared.
class Tree {
 public:
  Tree(xmlDocPtr doc, std::optional<std::string> declaredEncoding);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree();

  xmlDocPtr doc() const { return doc_; }
  // The encoding named in the XML declaration, as written.
  const std::optional<std::string>& declaredEncoding() const { return declaredEncoding_; }

 private:
  xmlDocPtr doc_;
  std::optional<std::string> declaredEncoding_;
};
using TreePtr = std::shared_ptr<const Tree>;

// Whether the document was written with an XML declaration.
bool HasDeclaration(xmlDocPtr doc);

// XML's white space: space, tab, carriage return and line feed.
inline bool IsXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A node of a tree.  kNode covers elements, attributes (the xmlAttr seen as
// an xmlNode, as libxml2 itself does), text, CDATA, comments, processing
// instructions, the document type and the document; the other kinds are the
// nodes MSXML shows that libxml2 keeps elsewhere.
enum class NodeKind {
  kNode,
  kNamespace,        // a namespace declaration, shown as an attribute "xmlns" or "xmlns:p"
  kDeclaration,      // the XML declaration, shown as the document's first child
  kDeclarationPart,  // its version, encoding or standalone, shown as its attributes
};

struct NodeRef {
  TreePtr tree;
  NodeKind kind = NodeKind::kNode;
  xmlNodePtr node =
      nullptr;            // kNode: the node; kNamespace: the declaring element; else the document
  xmlNsPtr ns = nullptr;  // kNamespace only
  int part = 0;           // kDeclarationPart: which part
};

NodeRef DocumentRef(const TreePtr& tree);

DOMNodeType TypeOf(const NodeRef& ref);
std::u16string NameOf(const NodeRef& ref);
// The node's value; nothing for nodes whose value is null (element, document,
// document type, entity reference).
std::optional<std::u16string> ValueOf(const NodeRef& ref);
// The text of the node and its descendants, as MSXML's text property gives it
// with preserveWhiteSpace off: an element's text is trimmed at both ends.
std::u16string TextOf(const NodeRef& ref);

std::optional<NodeRef> FirstChild(const NodeRef& ref);
std::optional<NodeRef> NextSibling(const NodeRef& ref);

// Attributes: elements have a map, and so has the XML declaration (its
// version, encoding and standalone).  Names are matched exactly against the
// qualified name as written; namespace declarations count as attributes.
bool HasAttributes(const NodeRef& ref);
std::optional<NodeRef> NamedAttribute(const NodeRef& element, std::string_view name);
LONG AttributeCount(const NodeRef& element);
// The attribute at `index` of those AttributeCount counts: the namespace
// declarations, then the other attributes, each in the order written.
std::optional<NodeRef> AttributeAt(const NodeRef& element, LONG index);

// Whether an element or attribute is named `name` (UTF-8), prefix included.
bool HasQualifiedName(xmlNodePtr node, std::string_view name);

}  // namespace standin::dom
