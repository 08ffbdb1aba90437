// The tree behind the stand-in's XML DOM: a libxml2 document loaded the way
// MSXML's default document loads one, and the node references that the DOM's
// COM objects hold.
//
// Loading finds the encoding from the byte order mark or the declaration,
// drops whitespace-only text between elements, never reads an external entity,
// external DTD or network resource, and fails for a document whose entity
// expansion, depth or text length passes libxml2's bounds.
#pragma once

#include <libxml/tree.h>

#include <functional>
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

// A document with no content, as a new DOM document starts.
TreePtr EmptyTree();

// Supplies the document's bytes: fills up to `size` bytes of `buffer` and
// returns how many it gave, 0 at the end, or -1 when reading failed.
using ReadBytes = std::function<int(char* buffer, int size)>;

// Parses the bytes `read` supplies until its end; the encoding comes from the
// byte order mark or the declaration (UTF-8 without either).  Null when the
// document is not well formed or needs anything from outside itself.
TreePtr ParseBytes(const ReadBytes& read);

// Parses a document given as UTF-16 text; a declared encoding is not applied.
TreePtr ParseText(std::u16string_view text);

// A node of a tree.  kNode covers elements, attributes (the xmlAttr seen as
// an xmlNode, as libxml2 itself does), text, CDATA, comments, processing
// instructions, the document type and the document; the other kinds are the
// nodes MSXML shows that libxml2 keeps elsewhere.
enum class NodeKind {
  kNode,
  kNamespace,    // a namespace declaration, shown as an attribute "xmlns" or "xmlns:p"
  kDeclaration,      // the XML declaration, shown as the document's first child
  kDeclarationPart,  // its version, encoding or standalone, shown as its attributes
};

struct NodeRef {
  TreePtr tree;
  NodeKind kind = NodeKind::kNode;
  xmlNodePtr node = nullptr;  // kNode: the node; kNamespace: the declaring element; else the document
  xmlNsPtr ns = nullptr;      // kNamespace only
  int part = 0;               // kDeclarationPart: which part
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

// Whether an element or attribute is named `name` (UTF-8), prefix included.
bool HasQualifiedName(xmlNodePtr node, std::string_view name);

// Text conversions.  Utf16ToUtf8 fails for an unpaired surrogate.
std::u16string Utf8ToUtf16(std::string_view text);
bool Utf16ToUtf8(std::u16string_view text, std::string* out);
// The text of a terminated UTF-16 string up to its terminator.
std::u16string_view TerminatedView(const WCHAR* text);

}  // namespace standin::dom
