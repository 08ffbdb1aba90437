#include "standin/msxml/msxml_load.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/base/unicode.h"

namespace standin::dom {
namespace {

const xmlChar* Chars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// What one parse on this thread has met so far.
struct ParseState {
  bool refusedExternal = false;   // the document asked for something outside itself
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
  if (t_parse && error && error->code == XML_WAR_UNDECLARED_ENTITY)
    t_parse->undeclaredEntity = true;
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

// Hands `doc` to a tree of its own, or frees it when that fails.
TreePtr Adopt(xmlDocPtr doc, std::optional<std::string> declaredEncoding) {
  try {
    return std::make_shared<const Tree>(doc, std::move(declaredEncoding));
  } catch (...) {
    xmlFreeDoc(doc);
    throw;
  }
}

}  // namespace

TreePtr EmptyTree() {
  InitLibrary();
  xmlDocPtr doc = xmlNewDoc(Chars("1.0"));
  if (!doc) throw std::bad_alloc();
  return Adopt(doc, std::nullopt);
}

TreePtr ParseBytes(const ReadBytes& read) {
  ReadContext context{&read};
  xmlDocPtr doc = Parse([&](xmlParserCtxtPtr parser) {
    return xmlCtxtReadIO(parser, ReadCallback, nullptr, &context, nullptr, nullptr, kParseOptions);
  });
  if (!doc) return nullptr;
  std::optional<std::string> encoding;
  if (HasDeclaration(doc) && doc->encoding) encoding = Text(doc->encoding);
  return Adopt(doc, std::move(encoding));
}

TreePtr ParseText(std::u16string_view text) {
  std::string bytes;
  if (!Utf16ToUtf8Strict(text, &bytes)) return nullptr;
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  xmlDocPtr doc = Parse([&](xmlParserCtxtPtr parser) {
    return xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                             kParseOptions | XML_PARSE_IGNORE_ENC);
  });
  if (!doc) return nullptr;
  std::optional<std::string> encoding;
  if (HasDeclaration(doc)) encoding = DeclaredEncoding(bytes);
  return Adopt(doc, std::move(encoding));
}

}  // namespace standin::dom
