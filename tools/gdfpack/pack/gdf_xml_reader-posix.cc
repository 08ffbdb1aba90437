// The GDF check's reading on Linux: libxml2.
#include "tools/gdfpack/pack/gdf_xml_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace gdfpack {

namespace {

// libxml2's message without its final line end.
std::string Trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// libxml2's message in the GDF author's terms: an option of the library,
// which no program of ours offers, is not named as the way out.
std::string InOurTerms(std::string message) {
  const std::string hint = " use XML_PARSE_HUGE option";
  const std::size_t at = message.find(hint);
  if (at != std::string::npos && message.rfind("Excessive depth in document", 0) == 0) {
    message = message.substr(0, at) +
              " levels: elements are nested deeper than the XML reader takes; nest them less";
  }
  return message;
}

// Keeps the first error the parser reports: the later ones follow from it.
struct FirstError {
  bool seen = false;
  int line = 0;
  int column = 0;
  std::string message;
};

void KeepFirst(void* data, xmlErrorPtr error) {
  FirstError* first = static_cast<FirstError*>(data);
  if (first->seen || !error || error->level < XML_ERR_ERROR) return;
  first->seen = true;
  first->line = error->line;
  first->column = error->int2;
  first->message = InOurTerms(Trimmed(error->message));
}

// The first child element of `parent` named `name` as written (no
// prefix), as MSXML's selection finds it on Windows; null when none.
xmlNodePtr ChildNamed(xmlNodePtr parent, const char* name) {
  for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && !(child->ns && child->ns->prefix) &&
        xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
      return child;
    }
  }
  return nullptr;
}

// The gameID of the root's first GameDefinition child, and whether it
// declares a rating.
void ReadGameDefinition(xmlNodePtr root, XmlReading* reading) {
  xmlNodePtr definition = ChildNamed(root, "GameDefinition");
  if (!definition) return;
  if (xmlChar* value = xmlGetNoNsProp(definition, reinterpret_cast<const xmlChar*>("gameID"))) {
    reading->hasGameId = true;
    reading->gameId = reinterpret_cast<const char*>(value);
    xmlFree(value);
  }
  reading->hasRating = ChildNamed(ChildNamed(definition, "Ratings"), "Rating") != nullptr;
}

}  // namespace

bool ReadXml(const std::string& bytes, XmlReading* reading, std::string* failure) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    *failure = "out of memory reading the GDF";
    return false;
  }
  // No entity substitution, no DTD loading, no network: the document is
  // only read for its structure.
  const int options = XML_PARSE_NONET | XML_PARSE_NOWARNING;
  FirstError first;
  xmlSetStructuredErrorFunc(&first, KeepFirst);
  xmlDocPtr document = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()),
                                         "gdf.xml", nullptr, options);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  reading->wellFormed = document && context->wellFormed;
  if (!reading->wellFormed) {
    if (first.seen) {
      reading->line = first.line;
      reading->column = first.column;
      reading->message = first.message;
    }
  } else if (xmlNodePtr root = xmlDocGetRootElement(document)) {
    if (root->ns && root->ns->prefix) {
      reading->rootName = reinterpret_cast<const char*>(root->ns->prefix) + std::string(":");
    }
    reading->rootName += reinterpret_cast<const char*>(root->name);
    reading->rootLine = static_cast<int>(xmlGetLineNo(root));
    ReadGameDefinition(root, reading);
  }
  if (document) xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  return true;
}

}  // namespace gdfpack
