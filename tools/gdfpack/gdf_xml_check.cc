#include "tools/gdfpack/gdf_xml_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>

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

// Whether the bytes are UTF-32 (either byte order): with a byte order mark,
// or a first character that is "<" in four bytes.
bool IsUtf32(const std::string& bytes) {
  if (bytes.size() < 4) return false;
  const std::string head = bytes.substr(0, 4);
  return head == std::string("\x00\x00\xFE\xFF", 4) || head == std::string("\xFF\xFE\x00\x00", 4) ||
         head == std::string("\x00\x00\x00<", 4) || head == std::string("<\x00\x00\x00", 4);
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

}  // namespace

bool CheckGdfXml(const std::string& bytes, std::string* error) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    *error = "the GDF is too large to read";
    return false;
  }
  if (IsUtf32(bytes)) {
    *error = "the GDF is UTF-32, which the XML reader does not take; save it as UTF-8 or UTF-16";
    return false;
  }
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    *error = "out of memory reading the GDF";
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
  bool good = false;
  if (!document || !context->wellFormed) {
    if (first.seen && first.line > 0) {
      *error = "not well-formed XML at line " + std::to_string(first.line) + ", column " +
               std::to_string(first.column) + ": " + first.message;
    } else {
      *error = "not well-formed XML: " + (first.seen ? first.message : std::string("unreadable"));
    }
  } else {
    xmlNodePtr root = xmlDocGetRootElement(document);
    std::string name;
    if (root) {
      if (root->ns && root->ns->prefix) {
        name = reinterpret_cast<const char*>(root->ns->prefix) + std::string(":");
      }
      name += reinterpret_cast<const char*>(root->name);
    }
    if (name == "GameDefinitionFile") {
      good = true;
    } else {
      *error = "the root element is '" + name + "' (line " +
               std::to_string(root ? xmlGetLineNo(root) : 0) +
               "), not GameDefinitionFile: the tool finds no game or task in it";
    }
  }
  if (document) xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  return good;
}

}  // namespace gdfpack
