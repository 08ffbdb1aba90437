// Every language of a GDF binary as `gdfpack check` reports it: each GDF
// the module holds, read for what the Games Explorer shows of it
// (gdf_metadata.h), with the box art the Games Explorer shows beside it,
// and which of the module's GDFs each reader takes for a player of a given
// language (tools/languages/resource_languages.h): the tool's resource
// loader, and the Games Explorer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gdfpack/check/gdf_metadata.h"
#include "tools/gdfpack/check/module_resources.h"
#include "tools/images/image_format.h"

namespace gdfpack {

// One GDF of the module and what the Games Explorer shows with it.
struct LanguageEntry {
  std::uint16_t language = 0;  // the GDF's
  // A player's language for which the Games Explorer takes this GDF: the
  // GDF's own; for the neutral GDF, US English unless the module has a GDF
  // for it (then another language it has none for).
  std::uint16_t player = 0;
  bool readable = false;   // well-formed XML whose root is GameDefinitionFile
  std::string unreadable;  // else why not, in the XML reader's words
  GdfMetadata metadata;
  // The box art the Games Explorer shows with it, chosen as the GDF is.
  bool hasThumbnail = false;
  std::uint16_t thumbnailLanguage = 0;
  std::string thumbnail;
  images::ImageInfo image;
};

// Each GDF of `resources`, in the module's order.
std::vector<LanguageEntry> ReadLanguages(const ModuleResources& resources);

// The GDF (an index into `entries`) each reader takes for a player of
// `player`'s language.
std::optional<std::size_t> LoaderGdf(const std::vector<LanguageEntry>& entries,
                                     std::uint16_t player);
std::optional<std::size_t> ExplorerGdf(const std::vector<LanguageEntry>& entries,
                                       std::uint16_t player);

// A language as the report names it: "de-DE", "neutral".
std::string LanguageLabel(std::uint16_t language);

// The report's section on the languages: for each GDF, who sees it, then
// what the Games Explorer shows of it and its box art.
std::string DescribeLanguages(const std::vector<LanguageEntry>& entries);

// A text of the GDF on one line of a report: control characters (line
// ends among them) as spaces.
std::string OneLine(std::string text);

}  // namespace gdfpack
