#include "tools/gdfpack/pack/gdf_binary.h"

#include <algorithm>
#include <set>

#include "tools/gdfpack/pack/icon_file.h"
#include "tools/images/image_format.h"
#include "tools/languages/locale_names.h"

namespace gdfpack {

namespace {

constexpr char16_t kGdfName[] = u"__GDF_XML";
constexpr char16_t kThumbnailName[] = u"__GDF_THUMBNAIL";
constexpr char16_t kIconName[] = u"__ICON_ICO";
constexpr char16_t kDataType[] = u"DATA";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// "the neutral GDF" or "the de-DE GDF", for messages.
std::string WhichGdf(std::uint16_t language) {
  return "the " + languages::LanguageName(language) + " GDF";
}

std::string GameIdText(const LanguageGdf& gdf) {
  return gdf.hasGameId ? "gameID " + gdf.gameId : "no gameID";
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A GUID in braces, {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}.
bool IsBracedGuid(const std::string& text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameGame(const LanguageGdf& a, const LanguageGdf& b) {
  return SameGameId(a.hasGameId, a.gameId, b.hasGameId, b.gameId);
}

bool CheckGdfs(const std::vector<LanguageGdf>& gdfs, bool sameGame, std::string* error) {
  if (gdfs.empty()) {
    *error = "no GDF to pack";
    return false;
  }
  std::set<std::uint16_t> languages;
  for (const LanguageGdf& gdf : gdfs) {
    if (!languages.insert(gdf.language).second) {
      *error = Quoted(gdf.file.name) + ": " + WhichGdf(gdf.language) +
               " is given twice; give one GDF per language";
      return false;
    }
  }
  for (const LanguageGdf& gdf : gdfs) {
    const LanguageGdf& first = gdfs.front();
    if (!sameGame || SameGame(first, gdf)) continue;
    *error = Quoted(gdf.file.name) + " (" + languages::LanguageName(gdf.language) + ") has " +
             GameIdText(gdf) + ", but " + Quoted(first.file.name) + " (" +
             languages::LanguageName(first.language) + ") has " + GameIdText(first) +
             ": a game has one identifier in every language; give each GDF the same gameID";
    return false;
  }
  return true;
}

bool HasGdf(const std::vector<LanguageGdf>& gdfs, std::uint16_t language) {
  return std::any_of(gdfs.begin(), gdfs.end(),
                     [language](const LanguageGdf& gdf) { return gdf.language == language; });
}

bool CheckThumbnails(const GdfBinary& binary, std::string* error) {
  std::set<std::uint16_t> languages;
  for (const LanguageThumbnail& thumbnail : binary.thumbnails) {
    const std::string name = Quoted(thumbnail.file.name);
    if (!languages.insert(thumbnail.language).second) {
      *error = name + ": a thumbnail for " + WhichGdf(thumbnail.language) +
               " is given twice; give one per language";
      return false;
    }
    if (!HasGdf(binary.gdfs, thumbnail.language)) {
      *error = name + ": a thumbnail for " + WhichGdf(thumbnail.language) +
               ", which is not packed; name that GDF too, or the thumbnail's language";
      return false;
    }
    if (images::IdentifyImage(thumbnail.file.bytes).format == images::ImageFormat::kNone) {
      *error = name +
               " is not an image in a format the Games Explorer reads (BMP, GIF, JPEG, PNG or "
               "TIFF; PNG is recommended)";
      return false;
    }
  }
  return true;
}

void AddGdfs(const GdfBinary& binary, std::vector<pe_writer::ResourceEntry>* entries) {
  for (const LanguageGdf& gdf : binary.gdfs) {
    entries->push_back({kDataType, kGdfName, gdf.file.bytes, gdf.language});
  }
  for (const LanguageThumbnail& thumbnail : binary.thumbnails) {
    entries->push_back({kDataType, kThumbnailName, thumbnail.file.bytes, thumbnail.language});
  }
}

bool AddIcon(const NamedFile& icon, std::vector<pe_writer::ResourceEntry>* entries,
             std::string* error) {
  const IconResources resources = ReadIconFile(icon.bytes, Quoted(icon.name));
  if (!resources.ok()) {
    *error = resources.error;
    return false;
  }
  for (const IconResource& image : resources.images) {
    entries->push_back({image.type, image.id, image.bytes, 0});
  }
  entries->push_back({resources.group.type, kIconName, resources.group.bytes, 0});
  return true;
}

}  // namespace

bool SameGameId(bool hasA, const std::string& a, bool hasB, const std::string& b) {
  if (hasA != hasB) return false;
  if (!hasA) return true;
  if (IsBracedGuid(a) && IsBracedGuid(b)) {
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
  }
  return a == b;
}

bool GdfBinaryResources(const GdfBinary& binary, std::vector<pe_writer::ResourceEntry>* entries,
                        std::string* error) {
  if (!CheckGdfs(binary.gdfs, binary.sameGameRequired, error) || !CheckThumbnails(binary, error))
    return false;
  entries->clear();
  AddGdfs(binary, entries);
  if (binary.hasIcon && !AddIcon(binary.icon, entries, error)) return false;
  return true;
}

}  // namespace gdfpack
