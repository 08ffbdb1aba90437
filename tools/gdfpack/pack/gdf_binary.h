// The resources of the whole GDF binary a game ships: each language's GDF
// (DATA/__GDF_XML) and box art (DATA/__GDF_THUMBNAIL), and the game's icon
// (the icon group __ICON_ICO and its images), checked against one another
// before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gdfpack/pack/pe_writer.h"

namespace gdfpack {

// A file as the command line named it, and its bytes.
struct NamedFile {
  std::string name;
  std::string bytes;
};

struct LanguageGdf {
  std::uint16_t language = 0;  // 0: the language-neutral GDF
  NamedFile file;
  bool hasGameId = false;  // the GameDefinition element's gameID, when it has one
  std::string gameId;
};

struct LanguageThumbnail {
  std::uint16_t language = 0;  // the GDF it goes with
  NamedFile file;
};

struct GdfBinary {
  std::vector<LanguageGdf> gdfs;
  std::vector<LanguageThumbnail> thumbnails;
  bool hasIcon = false;
  NamedFile icon;
  // Whether every GDF must name the same game (off only when files that
  // are no GDF are packed on purpose).
  bool sameGameRequired = true;
};

// Whether two GDFs' gameIDs (`hasA`: the first has one) name one game: the
// same GUID, in whatever letter case, or else the same text (neither
// having one included).
bool SameGameId(bool hasA, const std::string& a, bool hasB, const std::string& b);

// The resources of `binary`, or false with `error` naming the file and the
// reason: a language given twice (a GDF or a thumbnail), a thumbnail for a
// language without a GDF, GDFs whose gameID differ, a thumbnail in none of
// the formats the Games Explorer reads, an icon file that is not one.  The
// icon is stored language neutral, as one icon serves every language.
bool GdfBinaryResources(const GdfBinary& binary, std::vector<pe_writer::ResourceEntry>* entries,
                        std::string* error);

}  // namespace gdfpack
