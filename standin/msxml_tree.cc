#include "standin/msxml_tree.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace standin::dom {
namespace {

const xmlChar* Chars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// What one parse on this thread has met so far.
struct ParseState {
  bool refusedExternal = false;  // the document asked for something outside itself
  bool undeclaredEntity = false;  // it used an entity that only an unread DTD could declare
};
thread_local ParseState* t_parse = nullptr;

xmlExternalEntityLoader g_previousLoader = nullptr;

// The process's entity loader: while this thread parses a DOM document,
// nothing outside the document is ever opened; other users of libxml2 keep
// the loader they had.
xmlParserInputPtr RefusingLoader(const char* url, const char* id, xmlParserCtxtPtr context) {
  if (t_parse) {
    t_parse->refusedExternal = true;
    return nullptr;
  }
  return g_previousLoader ? g_previousLoader(url, id, context) : nullptr;
}

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    g_previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(RefusingLoader);
  });
}

void RefuseExternal(void* context) {
  if (t_parse) t_parse->refusedExternal = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

bool IsExternal(xmlEntityPtr entity) {
  return entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
         entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
         entity->etype == XML_EXTERNAL_PARAMETER_ENTITY;
}

// Entity lookups of the parser.  libxml2's own lookup fetches an external
// entity's content when entities are substituted; an external entity is
// refused here before that, and the document then fails to load.
xmlEntityPtr GetEntity(void* context, const xmlChar* name) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (parser->inSubset == 0) {
    if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
  }
  xmlEntityPtr declared = parser->myDoc ? xmlGetDocEntity(parser->myDoc, name) : nullptr;
  if (declared && IsExternal(declared)) {
    RefuseExternal(context);
    return nullptr;
  }
  return xmlSAX2GetEntity(context, name);
}

xmlEntityPtr GetParameterEntity(void* context, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetParameterEntity(context, name);
  if (entity && IsExternal(entity)) {
    RefuseExternal(context);
    return nullptr;
  }
  return entity;
}

xmlParserInputPtr ResolveNothing(void* context, const xmlChar*, const xmlChar*) {
  RefuseExternal(context);
  return nullptr;
}

void IgnoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

// Errors are not printed.  A reference to an undeclared entity is only a
// warning to libxml2 when the document names an external DTD, which is never
// read: such a document fails to load, as its content would be incomplete.
void RecordError(void*, xmlErrorPtr error) {
  if (t_parse && error && error->code == XML_WAR_UNDECLARED_ENTITY) t_parse->undeclaredEntity = true;
}
void IgnoreGenericError(void*, const char*, ...) {}

// libxml2 reports encoding and input errors outside the parser context, through
// the thread's error handlers; they are silenced for the parse and restored.
class QuietErrors {
 public:
  QuietErrors()
      : structured_(xmlStructuredError),
        structuredContext_(xmlStructuredErrorContext),
        generic_(xmlGenericError),
        genericContext_(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, RecordError);
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
  ~QuietErrors() {
    xmlSetStructuredErrorFunc(structuredContext_, structured_);
    xmlSetGenericErrorFunc(genericContext_, generic_);
  }

 private:
  xmlStructuredErrorFunc structured_;
  void* structuredContext_;
  xmlGenericErrorFunc generic_;
  void* genericContext_;
};

bool IsXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsBlank(const xmlChar* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (!IsXmlSpace(*text)) return false;
  }
  return true;
}

// Whitespace-only text between elements is not part of an MSXML document
// (preserveWhiteSpace off), except under xml:space="preserve".
void DropBlankText(xmlDocPtr doc) {
  struct Frame {
    xmlNodePtr element;
    bool preserve;
  };
  std::vector<Frame> pending;
  for (xmlNodePtr child = doc->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) pending.push_back({child, false});
  }
  while (!pending.empty()) {
    Frame frame = pending.back();
    pending.pop_back();
    bool preserve = frame.preserve;
    if (xmlChar* space = xmlGetNsProp(frame.element, Chars("space"), XML_XML_NAMESPACE)) {
      if (xmlStrEqual(space, Chars("preserve"))) preserve = true;
      if (xmlStrEqual(space, Chars("default"))) preserve = false;
      xmlFree(space);
    }
    for (xmlNodePtr child = frame.element->children; child;) {
      xmlNodePtr next = child->next;
      if (child->type == XML_TEXT_NODE && !preserve && IsBlank(child->content)) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      } else if (child->type == XML_ELEMENT_NODE) {
        pending.push_back({child, preserve});
      }
      child = next;
    }
  }
}

constexpr int kParseOptions =
    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Runs one parse with the DOM's safeguards and returns the document when it
// is well formed, namespaces included, and needed nothing from outside.
xmlDocPtr Parse(const std::function<xmlDocPtr(xmlParserCtxtPtr)>& run) {
  InitLibrary();
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return nullptr;
  parser->sax->serror = RecordError;
  parser->sax->getEntity = GetEntity;
  parser->sax->getParameterEntity = GetParameterEntity;
  parser->sax->resolveEntity = ResolveNothing;
  parser->sax->externalSubset = IgnoreExternalSubset;

  ParseState state;
  xmlDocPtr doc;
  {
    QuietErrors quiet;
    t_parse = &state;
    doc = run(parser);
    t_parse = nullptr;
  }
  bool good = doc && parser->wellFormed && parser->nsWellFormed && !state.refusedExternal &&
              !state.undeclaredEntity && xmlDocGetRootElement(doc);
  xmlFreeParserCtxt(parser);
  if (!good) {
    if (doc) xmlFreeDoc(doc);
    return nullptr;
  }
  DropBlankText(doc);
  // Numbers the elements in document order, so that selection compares two
  // of them at once instead of walking the siblings between them (a GDF
  // with 100 000 tasks would otherwise take quadratic time).
  xmlXPathOrderDocElems(doc);
  return doc;
}

struct ReadContext {
  const ReadBytes* read;
};

// libxml2 takes a short read near the start for the end of the input, so
// each of its reads is filled as far as the source goes.
int ReadCallback(void* context, char* buffer, int size) {
  const ReadBytes& read = *static_cast<ReadContext*>(context)->read;
  int filled = 0;
  while (filled < size) {
    int got = read(buffer + filled, size - filled);
    if (got < 0) return -1;
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// The encoding a declaration at the start of `text` names, as written.
std::optional<std::string> DeclaredEncoding(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.substr(0, 5) != "<?xml") return std::nullopt;
  std::string_view declaration = text.substr(0, text.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(declaration.substr(open + 1, close - open - 1));
}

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

bool HasDeclaration(xmlDocPtr doc) { return doc->standalone != -1; }

// The pseudo-attributes of the XML declaration, in the order they are written.
const char* const kDeclarationParts[] = {"version", "encoding", "standalone"};

std::optional<std::string> DeclarationPart(const Tree& tree, int part) {
  xmlDocPtr doc = tree.doc();
  switch (part) {
    case 0:
      return std::string(doc->version ? Text(doc->version) : "1.0");
    case 1:
      return tree.declaredEncoding();
    case 2:
      if (doc->standalone == 1) return std::string("yes");
      if (doc->standalone == 0) return std::string("no");
      break;
  }
  return std::nullopt;
}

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
  return Utf8ToUtf16(value);
}

std::u16string Content(const xmlChar* text) {
  return text ? Utf8ToUtf16(Text(text)) : std::u16string();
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
  return Utf8ToUtf16(name);
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The text and CDATA below `top`, in document order.
std::u16string DescendantText(xmlNodePtr top) {
  std::string text;
  xmlNodePtr node = top->children;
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
  return Utf8ToUtf16(text);
}

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Tree::Tree(xmlDocPtr doc, std::optional<std::string> declaredEncoding)
    : doc_(doc), declaredEncoding_(std::move(declaredEncoding)) {}

Tree::~Tree() { xmlFreeDoc(doc_); }

TreePtr EmptyTree() {
  InitLibrary();
  xmlDocPtr doc = xmlNewDoc(Chars("1.0"));
  if (!doc) throw std::bad_alloc();
  try {
    return std::make_shared<const Tree>(doc, std::nullopt);
  } catch (...) {
    xmlFreeDoc(doc);
    throw;
  }
}

TreePtr ParseBytes(const ReadBytes& read) {
  ReadContext context{&read};
  xmlDocPtr doc = Parse([&](xmlParserCtxtPtr parser) {
    return xmlCtxtReadIO(parser, ReadCallback, nullptr, &context, nullptr, nullptr, kParseOptions);
  });
  if (!doc) return nullptr;
  std::optional<std::string> encoding;
  if (HasDeclaration(doc) && doc->encoding) encoding = Text(doc->encoding);
  try {
    return std::make_shared<const Tree>(doc, std::move(encoding));
  } catch (...) {
    xmlFreeDoc(doc);
    throw;
  }
}

TreePtr ParseText(std::u16string_view text) {
  std::string bytes;
  if (!Utf16ToUtf8(text, &bytes)) return nullptr;
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  xmlDocPtr doc = Parse([&](xmlParserCtxtPtr parser) {
    return xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                             kParseOptions | XML_PARSE_IGNORE_ENC);
  });
  if (!doc) return nullptr;
  std::optional<std::string> encoding;
  if (HasDeclaration(doc)) encoding = DeclaredEncoding(bytes);
  try {
    return std::make_shared<const Tree>(doc, std::move(encoding));
  } catch (...) {
    xmlFreeDoc(doc);
    throw;
  }
}

NodeRef DocumentRef(const TreePtr& tree) {
  return NodeRef{tree, NodeKind::kNode, reinterpret_cast<xmlNodePtr>(tree->doc()), nullptr};
}

DOMNodeType TypeOf(const NodeRef& ref) {
  if (ref.kind == NodeKind::kNamespace || ref.kind == NodeKind::kDeclarationPart) {
    return NODE_ATTRIBUTE;
  }
  if (ref.kind == NodeKind::kDeclaration) return NODE_PROCESSING_INSTRUCTION;
  switch (ref.node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    default: return NODE_INVALID;
  }
}

std::u16string NameOf(const NodeRef& ref) {
  if (ref.kind == NodeKind::kNamespace) {
    std::string name = "xmlns";
    if (ref.ns->prefix) {
      name += ':';
      name += Text(ref.ns->prefix);
    }
    return Utf8ToUtf16(name);
  }
  if (ref.kind == NodeKind::kDeclaration) return u"xml";
  if (ref.kind == NodeKind::kDeclarationPart) return Utf8ToUtf16(kDeclarationParts[ref.part]);
  switch (ref.node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      return QualifiedName(ref.node);
    case XML_TEXT_NODE: return u"#text";
    case XML_CDATA_SECTION_NODE: return u"#cdata-section";
    case XML_COMMENT_NODE: return u"#comment";
    case XML_DOCUMENT_NODE: return u"#document";
    default: return Content(ref.node->name);
  }
}

std::optional<std::u16string> ValueOf(const NodeRef& ref) {
  if (ref.kind == NodeKind::kNamespace) return Content(ref.ns->href);
  if (ref.kind == NodeKind::kDeclaration) return DeclarationValue(*ref.tree);
  if (ref.kind == NodeKind::kDeclarationPart) {
    return Utf8ToUtf16(DeclarationPart(*ref.tree, ref.part).value_or(std::string()));
  }
  switch (ref.node->type) {
    case XML_ATTRIBUTE_NODE: {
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

bool HasAttributes(const NodeRef& ref) {
  return ref.kind == NodeKind::kDeclaration ||
         (ref.kind == NodeKind::kNode && ref.node->type == XML_ELEMENT_NODE);
}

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
    std::string_view prefix = name.size() > 5 ? name.substr(6) : std::string_view();
    bool isDefault = name.size() == 5;
    for (xmlNsPtr ns = element.node->nsDef; ns; ns = ns->next) {
      bool matches = isDefault ? !ns->prefix : ns->prefix && std::string_view(Text(ns->prefix)) == prefix;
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

LONG AttributeCount(const NodeRef& element) {
  if (!HasAttributes(element)) return 0;
  LONG count = 0;
  if (element.kind == NodeKind::kDeclaration) {
    for (int part = 0; part < 3; ++part) count += DeclarationPart(*element.tree, part) ? 1 : 0;
    return count;
  }
  for (xmlNsPtr ns = element.node->nsDef; ns; ns = ns->next) ++count;
  for (xmlAttrPtr attribute = element.node->properties; attribute; attribute = attribute->next) ++count;
  return count;
}

bool HasQualifiedName(xmlNodePtr node, std::string_view name) {
  std::string_view local = Text(node->name);
  xmlNsPtr ns = NamespaceOf(node);
  if (!ns || !ns->prefix) return name == local;
  std::string_view prefix = Text(ns->prefix);
  return name.size() == prefix.size() + 1 + local.size() && name.substr(0, prefix.size()) == prefix &&
         name[prefix.size()] == ':' && name.substr(prefix.size() + 1) == local;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    char32_t c = 0xFFFD;
    std::size_t length = 1;
    if (byte < 0x80) {
      c = byte;
    } else {
      std::size_t extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
      if (extra && byte < 0xF8 && i + extra < text.size()) {
        char32_t value = byte & (0x3F >> extra);
        bool valid = true;
        for (std::size_t k = 1; k <= extra; ++k) {
          auto next = static_cast<unsigned char>(text[i + k]);
          if ((next & 0xC0) != 0x80) {
            valid = false;
            break;
          }
          value = (value << 6) | (next & 0x3F);
        }
        if (valid && value <= 0x10FFFF) {
          c = value;
          length = extra + 1;
        }
      }
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

bool Utf16ToUtf8(std::u16string_view text, std::string* out) {
  out->clear();
  out->reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return false;
    }
    AppendUtf8(out, c);
  }
  return true;
}

std::u16string_view TerminatedView(const WCHAR* text) {
  if (!text) return {};
  std::size_t length = 0;
  while (text[length]) ++length;
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace standin::dom
