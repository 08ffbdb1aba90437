// The GDF check's reading on Windows: the system's own XML reader, MSXML,
// whose DOM document the tool itself loads the GDF into.
#include "tools/gdfpack/pack/gdf_xml_reader.h"

#include <cstring>

#include "platform/win32.h"
#include "tools/gdfpack/base/memory_stream.h"
#include "tools/gdfpack/base/wide_text.h"

namespace gdfpack {

namespace {

// MSXML's deepest nesting, as libxml2 takes it on Linux.
constexpr LONG kDeepestNesting = 256;

// A BSTR's text as UTF-8, without its final line end; the BSTR is freed.
std::string TakenText(BSTR text) {
  std::string utf8 = text ? Utf8({text, SysStringLen(text)}) : std::string();
  SysFreeString(text);
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ')) {
    utf8.pop_back();
  }
  return utf8;
}

// document.setProperty(name, value), through the document's automation
// interface (IXMLDOMDocument2's method; MSXML 3 has it from Windows XP on).
// A version that does not know the property keeps its default.
void SetDocumentProperty(IXMLDOMDocument* document, const WCHAR* name, VARIANT value) {
  LPOLESTR method = const_cast<LPOLESTR>(W("setProperty"));
  DISPID id = 0;
  if (FAILED(document->GetIDsOfNames(IID_NULL, &method, 1, LOCALE_USER_DEFAULT, &id))) return;
  VARIANT arguments[2];  // in reverse order
  arguments[0] = value;
  VariantInit(&arguments[1]);
  V_VT(&arguments[1]) = VT_BSTR;
  V_BSTR(&arguments[1]) = SysAllocString(name);
  if (!V_BSTR(&arguments[1])) return;
  DISPPARAMS parameters = {arguments, nullptr, 2, 0};
  document->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr,
                   nullptr, nullptr);
  VariantClear(&arguments[1]);
}

VARIANT Boolean(bool value) {
  VARIANT variant;
  VariantInit(&variant);
  V_VT(&variant) = VT_BOOL;
  V_BOOL(&variant) = value ? VARIANT_TRUE : VARIANT_FALSE;
  return variant;
}

VARIANT Number(LONG value) {
  VARIANT variant;
  VariantInit(&variant);
  V_VT(&variant) = VT_I4;
  V_I4(&variant) = value;
  return variant;
}

// The bytes as a stream that owns its own copy, exactly as long as they are.
IStream* StreamOf(const std::string& bytes) {
  IStream* stream = StreamOverCopy(bytes);
  if (!stream) return nullptr;
  ULARGE_INTEGER size;
  size.QuadPart = bytes.size();
  stream->SetSize(size);
  return stream;
}

void ReadParseError(IXMLDOMDocument* document, XmlReading* reading) {
  IXMLDOMParseError* error = nullptr;
  if (FAILED(document->get_parseError(&error)) || !error) return;
  LONG line = 0;
  LONG column = 0;
  BSTR reason = nullptr;
  error->get_line(&line);
  error->get_linepos(&column);
  error->get_reason(&reason);
  reading->line = static_cast<int>(line);
  reading->column = static_cast<int>(column);
  reading->message = TakenText(reason);
  error->Release();
}

// A document's code units, read where they lie: UTF-16 in either order (by
// its byte order mark, or a first "<" in two bytes), else bytes (UTF-8 and
// the code pages, where "<", "?", "!", "-", ">" and line ends are ASCII).
class CodeUnits {
 public:
  explicit CodeUnits(const std::string& bytes) : bytes_(bytes) {
    if (bytes.size() >= 2) {
      little_ = (Byte(0) == 0xFF && Byte(1) == 0xFE) || (Byte(0) == '<' && Byte(1) == 0);
      big_ = (Byte(0) == 0xFE && Byte(1) == 0xFF) || (Byte(0) == 0 && Byte(1) == '<');
    }
  }

  std::size_t size() const { return little_ || big_ ? bytes_.size() / 2 : bytes_.size(); }
  unsigned operator[](std::size_t at) const {
    if (little_) return Byte(2 * at) | (Byte(2 * at + 1) << 8);
    if (big_) return (Byte(2 * at) << 8) | Byte(2 * at + 1);
    return Byte(at);
  }

 private:
  unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

  const std::string& bytes_;
  bool little_ = false;
  bool big_ = false;
};

// The line of a well-formed document's root element, as libxml2 counts it
// on Linux: the start tag after the declaration, processing instructions,
// comments and a document type declaration.  MSXML's DOM tells no element's
// line.
int LineOfRootElement(const std::string& bytes) {
  const CodeUnits units(bytes);
  int line = 1;
  std::size_t at = 0;
  auto startsWith = [&units](std::size_t where, const char* text) {
    for (std::size_t i = 0; text[i]; ++i) {
      if (where + i >= units.size() || units[where + i] != static_cast<unsigned char>(text[i])) {
        return false;
      }
    }
    return true;
  };
  // One unit on, counting lines (CR LF, CR and LF each end one).
  auto step = [&] {
    if (units[at] == '\n' || (units[at] == '\r' && !startsWith(at + 1, "\n"))) ++line;
    ++at;
  };
  auto skipPast = [&](const char* end) {
    while (at < units.size() && !startsWith(at, end)) step();
    at += std::strlen(end);
  };
  while (at < units.size()) {
    skipPast("<");
    if (startsWith(at, "?")) {
      skipPast("?>");
    } else if (startsWith(at, "!--")) {
      skipPast("-->");
    } else if (startsWith(at, "!")) {
      // A document type declaration, its internal subset in brackets.
      int depth = 0;
      while (at < units.size() && (units[at] != '>' || depth > 0)) {
        if (units[at] == '[') ++depth;
        if (units[at] == ']') --depth;
        step();
      }
    } else {
      return at < units.size() ? line : 0;
    }
  }
  return 0;
}

// The node `path` selects below `parent`, or null.
IXMLDOMNode* Selected(IXMLDOMElement* parent, const WCHAR* path) {
  BSTR query = SysAllocString(path);
  IXMLDOMNode* node = nullptr;
  if (!query || FAILED(parent->selectSingleNode(query, &node))) node = nullptr;
  SysFreeString(query);
  return node;
}

// The gameID of the root's first GameDefinition child, when it has one,
// and whether it declares a rating.
void ReadGameDefinition(IXMLDOMElement* root, XmlReading* reading) {
  if (IXMLDOMNode* rating = Selected(root, W("GameDefinition/Ratings/Rating"))) {
    reading->hasRating = true;
    rating->Release();
  }
  IXMLDOMNode* node = Selected(root, W("GameDefinition"));
  if (!node) return;
  IXMLDOMElement* definition = nullptr;
  BSTR attribute = SysAllocString(W("gameID"));
  if (attribute &&
      SUCCEEDED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&definition)))) {
    VARIANT value;
    VariantInit(&value);
    if (definition->getAttribute(attribute, &value) == S_OK && V_VT(&value) == VT_BSTR) {
      reading->hasGameId = true;
      reading->gameId = Utf8({V_BSTR(&value), SysStringLen(V_BSTR(&value))});
    }
    VariantClear(&value);
    definition->Release();
  }
  SysFreeString(attribute);
  node->Release();
}

void ReadRoot(IXMLDOMDocument* document, XmlReading* reading) {
  IXMLDOMElement* root = nullptr;
  if (FAILED(document->get_documentElement(&root)) || !root) return;
  BSTR name = nullptr;
  if (SUCCEEDED(root->get_nodeName(&name))) reading->rootName = TakenText(name);
  ReadGameDefinition(root, reading);
  root->Release();
}

bool ReadWithMsxml(const std::string& bytes, XmlReading* reading, std::string* failure) {
  IXMLDOMDocument* document = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&document))) ||
      !document) {
    *failure = "the system's XML reader (MSXML) is not available";
    return false;
  }
  IStream* stream = StreamOf(bytes);
  if (!stream) {
    document->Release();
    *failure = "out of memory reading the GDF";
    return false;
  }
  // Read for the structure alone: no DTD (a hostile one could make the
  // reader expand entities without end), no external entity, no
  // validation, nothing from the network.
  document->put_async(VARIANT_FALSE);
  document->put_validateOnParse(VARIANT_FALSE);
  document->put_resolveExternals(VARIANT_FALSE);
  SetDocumentProperty(document, W("ProhibitDTD"), Boolean(true));
  SetDocumentProperty(document, W("MaxElementDepth"), Number(kDeepestNesting));

  VARIANT source;
  VariantInit(&source);
  V_VT(&source) = VT_UNKNOWN;
  V_UNKNOWN(&source) = stream;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  document->load(source, &loaded);
  reading->wellFormed = loaded == VARIANT_TRUE;
  if (reading->wellFormed) {
    ReadRoot(document, reading);
    reading->rootLine = LineOfRootElement(bytes);
  } else {
    ReadParseError(document, reading);
  }
  stream->Release();
  document->Release();
  return true;
}

}  // namespace

bool ReadXml(const std::string& bytes, XmlReading* reading, std::string* failure) {
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const bool read = ReadWithMsxml(bytes, reading, failure);
  if (initialised == S_OK || initialised == S_FALSE) CoUninitialize();
  return read;
}

}  // namespace gdfpack
