/*
 * Takes a game's GDF, its name and its box art out of a module file. ReadModuleGdf loads the whole
 * file into memory, parses it as a PE image, looks up both resources with one language request and
 * hands the GDF bytes to ReadGdfGameName. That is a thin layer over JudgeGdf, where a single
 * libxml2 parse yields both the verdict and the name.
 */
#include "standin/gameux/module_gdf.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstring>

#include "platform/win32.h"
#include "standin/base/guid_string.h"
#include "standin/base/unicode.h"
#include "standin/files/file_path.h"
#include "standin/files/host_files.h"
#include "standin/files/paths.h"
#include "standin/loader/pe_image.h"
#include "tools/images/image_format.h"
#include "tools/languages/resource_languages.h"

namespace standin {
namespace {

constexpr std::size_t kLargestModule = 256u << 20;
const ResourceKey kData = ResourceKey::Text(u"DATA");

// libxml2 keeps the prefix apart from the local name, so joining them makes "g:Name" differ from
// "Name"; a default namespace has no prefix and leaves the bare name.
std::string QualifiedName(const xmlNode* node) {
  std::string qualified = reinterpret_cast<const char*>(node->name);
  if (node->ns && node->ns->prefix) {
    qualified = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + qualified;
  }
  return qualified;
}

// Looks at direct children only and returns the first match; a null parent gives null, so calls
// can be nested unchecked.
xmlNode* Child(xmlNode* parent, const char* name) {
  for (xmlNode* node = parent ? parent->children : nullptr; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && QualifiedName(node) == name) return node;
  }
  return nullptr;
}

// White space between elements is no node of the document, as in MSXML.
bool IsWhiteSpace(const xmlNode* node) {
  if (node->type != XML_TEXT_NODE || !node->content) return false;
  for (const xmlChar* c = node->content; *c; ++c) {
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  }
  return true;
}

HRESULT JudgeDefinition(xmlDoc* document) {
  xmlNode* root = xmlDocGetRootElement(document);
  xmlNode* first = root ? root->children : nullptr;
  while (first && IsWhiteSpace(first)) first = first->next;
  if (!first || first->type != XML_ELEMENT_NODE || QualifiedName(first) != "GameDefinition") {
    return E_NOINTERFACE;
  }
  xmlChar* id = xmlGetNoNsProp(first, reinterpret_cast<const xmlChar*>("gameID"));
  if (!id) return S_OK;
  GUID parsed;
  const bool isGuid = ParseGuid(Utf8ToUtf16(reinterpret_cast<const char*>(id)), &parsed);
  // The attribute value is a copy the caller owns, freed only once ParseGuid has used it.
  xmlFree(id);
  return isGuid ? S_OK : CO_E_CLASSSTRING;
}

// The module file's bytes, or why it cannot be read.
HRESULT ReadModuleBytes(std::u16string_view windowsPath, std::string* bytes) {
  ResolvedFilePath file;
  // A FIFO or device is not waited on: it is no module.
  if (ResolveFilePath(windowsPath, &file) != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  switch (ReadRegularFile(file.host, kLargestModule, bytes)) {
    case 0:
      return S_OK;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    default:
      return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
  }
}

}  // namespace

HRESULT ReadModuleGdf(std::u16string_view windowsPath, std::uint16_t userLanguage,
                      ModuleGdf* read) {
  std::string bytes;
  const HRESULT result = ReadModuleBytes(windowsPath, &bytes);
  if (FAILED(result)) return result;
  PeImage image;
  const LanguageRequest request{languages::ExplorerChoice, userLanguage};
  ResourceLocation location;
  if (!image.Parse(bytes) ||
      image.FindResource(kData, ResourceKey::Text(u"__GDF_XML"), &location, request) !=
          ResourceLookup::kFound ||
      location.size == 0) {
    return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
  }
  // Copied before the thumbnail lookup reuses `location`. A GDF that then fails to parse leaves
  // these fields already overwritten, so `read` is meaningful only on S_OK.
  read->gdf = bytes.substr(location.offset, location.size);
  read->language = location.language;
  if (!ReadGdfGameName(read->gdf, &read->name)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  read->thumbnail.reset();
  if (image.FindResource(kData, ResourceKey::Text(u"__GDF_THUMBNAIL"), &location, request) ==
      ResourceLookup::kFound) {
    GameThumbnail thumbnail;
    thumbnail.language = location.language;
    thumbnail.image =
        images::IdentifyImage(std::string_view(bytes).substr(location.offset, location.size));
    read->thumbnail = thumbnail;
  }
  return S_OK;
}

bool ReadGdfGameName(const std::string& gdf, std::u16string* name) {
  // E_NOINTERFACE and CO_E_CLASSSTRING still count as success here, so JudgeDefinition must not
  // return E_FAIL for a document that parsed.
  return JudgeGdf(gdf, name) != E_FAIL;
}

HRESULT JudgeGdf(const std::string& gdf, std::u16string* name) {
  // xmlReadMemory takes its length as an int; a larger size would not survive the cast below. Both
  // E_FAIL returns leave `name` untouched.
  if (gdf.size() > static_cast<std::size_t>(INT32_MAX)) return E_FAIL;
  xmlDoc* document = xmlReadMemory(gdf.data(), static_cast<int>(gdf.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!document) return E_FAIL;
  const HRESULT judgement = JudgeDefinition(document);
  xmlNode* root = xmlDocGetRootElement(document);
  // The verdict is already taken, so another root name only costs the game's name: the null root
  // passes through both Child calls and `name` ends empty.
  if (root && std::strcmp(reinterpret_cast<const char*>(root->name), "GameDefinitionFile") != 0) {
    root = nullptr;
  }
  xmlNode* element = Child(Child(root, "GameDefinition"), "Name");
  name->clear();
  if (element) {
    xmlChar* text = xmlNodeGetContent(element);
    if (text) *name = Utf8ToUtf16(reinterpret_cast<const char*>(text));
    xmlFree(text);
  }
  // The nodes belong to the document, so it is freed after their last use.
  xmlFreeDoc(document);
  return judgement;
}

}  // namespace standin
