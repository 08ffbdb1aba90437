/*
 * Presents a parsed libxml2 document as a DOM tree with MSXML node types, names, values and text.
 * A walk starts at DocumentRef and moves through FirstChild and NextSibling, while attributes are
 * reached by name or index. libxml2 keeps the XML declaration and namespace declarations outside
 * its node lists, so a NodeRef carries a kind that lets them pose as a processing instruction and
 * as attributes. Strings are UTF-8 inside the tree and become UTF-16 on the way out. A NodeRef
 * holds raw pointers into the document that Tree frees, so it is usable only while that Tree
 * lives.
 */
#include "standin/msxml/msxml_tree.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <utility>

#include "standin/base/unicode.h"

namespace standin::dom {
namespace {

const char* Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Decides which nodes a child or sibling walk may return. Other libxml2 node types are stepped
// over by FirstShown, so callers never receive them from a walk.
bool IsShown(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DTD_NODE:
      return true;
    default:
      return false;
  }
}

xmlNodePtr FirstShown(xmlNodePtr node) {
  while (node && !IsShown(node)) node = node->next;
  return node;
}

// The pseudo-attributes of the XML declaration, in the order they are written.
const char* const kDeclarationParts[] = {"version", "encoding", "standalone"};

// Returns nothing for a part that was not written, which is how the counting, indexing and lookup
// code below skips it. The part number is an index into kDeclarationParts, so the cases must
// follow that array's order.
std::optional<std::string> DeclarationPart(const Tree& tree, int part) {
  xmlDocPtr doc = tree.doc();
  switch (part) {
    case 0:
      return std::string(doc->version ? Text(doc->version) : "1.0");
    case 1:
      return tree.declaredEncoding();
    case 2:
      // libxml2 uses negative values when standalone was not given; those fall through to the
      // empty result.
      if (doc->standalone == 1) return std::string("yes");
      if (doc->standalone == 0) return std::string("no");
      break;
  }
  return std::nullopt;
}

// Rebuilds the declaration's inner text from the parts present. Version 1.0 with a declared
// encoding of UTF-8 and no standalone gives: version="1.0" encoding="UTF-8".
std::u16string DeclarationValue(const Tree& tree) {
  std::string value;
  for (int part = 0; part < 3; ++part) {
    if (std::optional<std::string> text = DeclarationPart(tree, part)) {
      if (!value.empty()) value += ' ';
      value += kDeclarationParts[part];
      value += "=\"";
      value += *text;
      value += '"';
    }
  }
  return Utf8ToUtf16Replacing(value);
}

std::u16string Content(const xmlChar* text) {
  return text ? Utf8ToUtf16Replacing(Text(text)) : std::u16string();
}

xmlNsPtr NamespaceOf(xmlNodePtr node) {
  return node->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<xmlAttrPtr>(node)->ns : node->ns;
}

std::u16string QualifiedName(xmlNodePtr node) {
  std::string name;
  xmlNsPtr ns = NamespaceOf(node);
  if (ns && ns->prefix) {
    name = Text(ns->prefix);
    name += ':';
  }
  name += Text(node->name);
  return Utf8ToUtf16Replacing(name);
}

// The result points into the caller's buffer, so it must be copied before that buffer goes away,
// as TextOf does.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The text and CDATA below `top`, in document order.
std::u16string DescendantText(xmlNodePtr top) {
  std::string text;
  xmlNodePtr node = top->children;
  // Walks without recursion, so deep nesting does not use up the stack. For <a>x<b>y</b>z</a> it
  // takes x, enters b for y, climbs back to b because y has no next sibling, then moves on to z,
  // giving "xyz".
  while (node && node != top) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) text += Text(node->content);
    }
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node != top && !node->next) node = node->parent;
    if (node == top) break;
    node = node->next;
  }
  return Utf8ToUtf16Replacing(text);
}

}  // namespace

Tree::Tree(xmlDocPtr doc, std::optional<std::string> declaredEncoding)
    : doc_(doc), declaredEncoding_(std::move(declaredEncoding)) {}

// The tree owns the document, and freeing it invalidates each node and namespace pointer taken
// from it.
Tree::~Tree() { xmlFreeDoc(doc_); }

// libxml2 sets standalone to -1 when the document has no XML declaration. A declaration that
// merely omits standalone has a different value and still counts.
bool HasDeclaration(xmlDocPtr doc) { return doc->standalone != -1; }

NodeRef DocumentRef(const TreePtr& tree) {
  // The cast works because xmlDoc and xmlNode begin with the same fields, including type, children
  // and next. Fields beyond that shared start must not be read through this pointer.
  return NodeRef{tree, NodeKind::kNode, reinterpret_cast<xmlNodePtr>(tree->doc()), nullptr};
}

DOMNodeType TypeOf(const NodeRef& ref) {
  // The kind is tested before the node type because these references store their owner in node:
  // the element for a namespace, the document for the declaration. Its type would give the wrong
  // answer.
  if (ref.kind == NodeKind::kNamespace || ref.kind == NodeKind::kDeclarationPart) {
    return NODE_ATTRIBUTE;
  }
  if (ref.kind == NodeKind::kDeclaration) return NODE_PROCESSING_INSTRUCTION;
  switch (ref.node->type) {
    case XML_ELEMENT_NODE:
      return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
      return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
      return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
      return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
      return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE:
      return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
      return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
      return NODE_DOCUMENT;
    case XML_DTD_NODE:
      return NODE_DOCUMENT_TYPE;
    default:
      return NODE_INVALID;
  }
}

std::u16string NameOf(const NodeRef& ref) {
  if (ref.kind == NodeKind::kNamespace) {
    std::string name = "xmlns";
    if (ref.ns->prefix) {
      name += ':';
      name += Text(ref.ns->prefix);
    }
    return Utf8ToUtf16Replacing(name);
  }
  if (ref.kind == NodeKind::kDeclaration) return u"xml";
  if (ref.kind == NodeKind::kDeclarationPart) {
    return Utf8ToUtf16Replacing(kDeclarationParts[ref.part]);
  }
  switch (ref.node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      return QualifiedName(ref.node);
    case XML_TEXT_NODE:
      return u"#text";
    case XML_CDATA_SECTION_NODE:
      return u"#cdata-section";
    case XML_COMMENT_NODE:
      return u"#comment";
    case XML_DOCUMENT_NODE:
      return u"#document";
    default:
      // Covers processing instructions, document types and entity references, whose libxml2 name
      // is already the DOM name.
      return Content(ref.node->name);
  }
}

// An empty optional means the node type has no value at all, as with elements and documents. A
// text node or comment without content gives an empty string instead.
std::optional<std::u16string> ValueOf(const NodeRef& ref) {
  if (ref.kind == NodeKind::kNamespace) return Content(ref.ns->href);
  if (ref.kind == NodeKind::kDeclaration) return DeclarationValue(*ref.tree);
  if (ref.kind == NodeKind::kDeclarationPart) {
    return Utf8ToUtf16Replacing(DeclarationPart(*ref.tree, ref.part).value_or(std::string()));
  }
  switch (ref.node->type) {
    case XML_ATTRIBUTE_NODE: {
      // An attribute's value is held in child nodes, so libxml2 assembles it into a new buffer
      // that must be released with xmlFree after the conversion.
      xmlChar* value = xmlNodeGetContent(ref.node);
      if (!value) return std::u16string();
      std::u16string text = Content(value);
      xmlFree(value);
      return text;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
      return Content(ref.node->content);
    default:
      return std::nullopt;
  }
}

// Differs from ValueOf in gathering descendant text and trimming outer white space unless
// xml:space="preserve" is in force. Only the ends of the combined string are trimmed: <a> x <b>y
// </b></a> gives "x y". CDATA, comments and attributes keep their white space.
std::u16string TextOf(const NodeRef& ref) {
  if (ref.kind != NodeKind::kNode) return ValueOf(ref).value_or(std::u16string());
  switch (ref.node->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_ENTITY_REF_NODE: {
      std::u16string text = DescendantText(ref.node);
      if (ref.node->type == XML_ELEMENT_NODE && xmlNodeGetSpacePreserve(ref.node) == 1) return text;
      return std::u16string(Trim(text));
    }
    case XML_TEXT_NODE: {
      std::u16string text = Content(ref.node->content);
      // The parent is asked because xml:space is an attribute and applies to text through the
      // enclosing element or its ancestors.
      if (ref.node->parent && xmlNodeGetSpacePreserve(ref.node->parent) == 1) return text;
      return std::u16string(Trim(text));
    }
    default:
      return ValueOf(ref).value_or(std::u16string());
  }
}

std::optional<NodeRef> FirstChild(const NodeRef& ref) {
  if (ref.kind != NodeKind::kNode) return std::nullopt;
  xmlNodePtr first = nullptr;
  switch (ref.node->type) {
    case XML_DOCUMENT_NODE:
      if (HasDeclaration(ref.tree->doc())) {
        // The declaration comes before the real children. Its reference keeps the document as
        // node, which NextSibling needs to continue with the first real child.
        return NodeRef{ref.tree, NodeKind::kDeclaration, ref.node, nullptr};
      }
      first = FirstShown(ref.node->children);
      break;
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      first = FirstShown(ref.node->children);
      break;
    default:
      break;
  }
  if (!first) return std::nullopt;
  return NodeRef{ref.tree, NodeKind::kNode, first, nullptr};
}

std::optional<NodeRef> NextSibling(const NodeRef& ref) {
  xmlNodePtr next = nullptr;
  if (ref.kind == NodeKind::kDeclaration) {
    next = FirstShown(ref.node->children);
  } else if (ref.kind == NodeKind::kNode && ref.node->type != XML_ATTRIBUTE_NODE &&
             ref.node->type != XML_DOCUMENT_NODE) {
    next = FirstShown(ref.node->next);
  }
  if (!next) return std::nullopt;
  return NodeRef{ref.tree, NodeKind::kNode, next, nullptr};
}

// Tells whether the node can carry attributes, not whether it has some; AttributeCount may still
// be 0.
bool HasAttributes(const NodeRef& ref) {
  return ref.kind == NodeKind::kDeclaration ||
         (ref.kind == NodeKind::kNode && ref.node->type == XML_ELEMENT_NODE);
}

// Expects the name as UTF-8 in its written form, prefix included. Namespace declarations are
// searched separately since libxml2 keeps them in nsDef, not among the properties, and only those
// written on this element are found, not inherited ones.
std::optional<NodeRef> NamedAttribute(const NodeRef& element, std::string_view name) {
  if (!HasAttributes(element)) return std::nullopt;
  if (element.kind == NodeKind::kDeclaration) {
    for (int part = 0; part < 3; ++part) {
      if (name == kDeclarationParts[part] && DeclarationPart(*element.tree, part)) {
        return NodeRef{element.tree, NodeKind::kDeclarationPart, element.node, nullptr, part};
      }
    }
    return std::nullopt;
  }
  if (name == "xmlns" || name.substr(0, 6) == "xmlns:") {
    // For "xmlns:p" the prefix is "p". Plain "xmlns" has length 5 and matches the declaration
    // without a prefix.
    std::string_view prefix = name.size() > 5 ? name.substr(6) : std::string_view();
    bool isDefault = name.size() == 5;
    for (xmlNsPtr ns = element.node->nsDef; ns; ns = ns->next) {
      bool matches =
          isDefault ? !ns->prefix : ns->prefix && std::string_view(Text(ns->prefix)) == prefix;
      if (matches) return NodeRef{element.tree, NodeKind::kNamespace, element.node, ns};
    }
    return std::nullopt;
  }
  for (xmlAttrPtr attribute = element.node->properties; attribute; attribute = attribute->next) {
    auto* node = reinterpret_cast<xmlNodePtr>(attribute);
    if (HasQualifiedName(node, name)) return NodeRef{element.tree, NodeKind::kNode, node, nullptr};
  }
  return std::nullopt;
}

// Must count the same items as AttributeAt visits, so that indexes from 0 to the count minus one
// all resolve.
LONG AttributeCount(const NodeRef& element) {
  if (!HasAttributes(element)) return 0;
  LONG count = 0;
  if (element.kind == NodeKind::kDeclaration) {
    for (int part = 0; part < 3; ++part) count += DeclarationPart(*element.tree, part) ? 1 : 0;
    return count;
  }
  for (xmlNsPtr ns = element.node->nsDef; ns; ns = ns->next) ++count;
  for (xmlAttrPtr attribute = element.node->properties; attribute; attribute = attribute->next)
    ++count;
  return count;
}

std::optional<NodeRef> AttributeAt(const NodeRef& element, LONG index) {
  if (!HasAttributes(element) || index < 0) return std::nullopt;
  if (element.kind == NodeKind::kDeclaration) {
    for (int part = 0; part < 3; ++part) {
      // The presence test comes first so that an absent part does not use up an index. With
      // version and standalone only, index 1 drops to 0 at version, skips encoding and matches
      // standalone.
      if (DeclarationPart(*element.tree, part) && index-- == 0) {
        return NodeRef{element.tree, NodeKind::kDeclarationPart, element.node, nullptr, part};
      }
    }
    return std::nullopt;
  }
  // Namespace declarations take the lowest indexes. In <a xmlns:p="u" x="1" y="2">, index 0 is
  // xmlns:p, 1 is x and 2 is y.
  for (xmlNsPtr ns = element.node->nsDef; ns; ns = ns->next) {
    if (index-- == 0) return NodeRef{element.tree, NodeKind::kNamespace, element.node, ns};
  }
  for (xmlAttrPtr attribute = element.node->properties; attribute; attribute = attribute->next) {
    if (index-- == 0) {
      return NodeRef{element.tree, NodeKind::kNode, reinterpret_cast<xmlNodePtr>(attribute),
                     nullptr};
    }
  }
  return std::nullopt;
}

// Compares the prefix as written, not the namespace address it stands for, and builds no temporary
// string.
bool HasQualifiedName(xmlNodePtr node, std::string_view name) {
  std::string_view local = Text(node->name);
  xmlNsPtr ns = NamespaceOf(node);
  if (!ns || !ns->prefix) return name == local;
  std::string_view prefix = Text(ns->prefix);
  // The length test must stay first, since it keeps the later indexing and substr calls in range.
  // For "p:item" it checks 6 == 1 + 1 + 4.
  return name.size() == prefix.size() + 1 + local.size() &&
         name.substr(0, prefix.size()) == prefix && name[prefix.size()] == ':' &&
         name.substr(prefix.size() + 1) == local;
}

}  // namespace standin::dom
