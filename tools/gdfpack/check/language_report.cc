/*
 * Turns a module's GDF and thumbnail resources into one LanguageEntry per GDF, and those entries
 * into a plain text report. ReadLanguages settles on a player for each GDF, checks and reads the
 * XML, and attaches the box art that player would get; DescribeLanguages then formats the result.
 * Entries keep the order of the GDF resources, so an index from LoaderGdf or ExplorerGdf addresses
 * the entry list directly. Text taken from a GDF goes through OneLine before it is printed, so a
 * line break inside it cannot disturb the layout.
 */
#include "tools/gdfpack/check/language_report.h"

#include "tasks/task_reader.h"
#include "tools/gdfpack/base/wide_text.h"
#include "tools/gdfpack/pack/gdf_xml_check.h"
#include "tools/languages/locale_names.h"
#include "tools/languages/resource_languages.h"

namespace gdfpack {

namespace {

// Languages a player of the neutral GDF may have, tried in this order.
constexpr std::uint16_t kOtherPlayers[] = {0x0409, 0x040C, 0x0410, 0x0411, 0x0419, 0x0416};

std::vector<std::uint16_t> GdfLanguages(const std::vector<LanguageEntry>& entries) {
  std::vector<std::uint16_t> languages;
  for (const LanguageEntry& entry : entries) languages.push_back(entry.language);
  return languages;
}

// A GDF in a language of its own has that language's player. For the neutral one, the first listed
// language that ExplorerChoice sends to it is taken: if the module also holds 0x0409, that player
// gets that GDF, and the search moves on to 0x040C. `index` must lie within `languages`.
std::uint16_t PlayerOf(std::size_t index, const std::vector<std::uint16_t>& languages) {
  if (languages[index] != languages::kNeutral) return languages[index];
  for (std::uint16_t player : kOtherPlayers) {
    // An empty choice never equals an index, so a player who gets no GDF is passed over.
    if (languages::ExplorerChoice(languages, player) == index) return player;
  }
  // Reached when none of the listed players is given the neutral GDF.
  return languages::kEnglishUs;
}

// Chooses by the player and not by the GDF's language, so the box art may come from another
// language. Its language is therefore kept, and BoxArtText names it when it differs. When nothing
// is chosen the entry is left as it was.
void ReadThumbnail(const ModuleResources& resources, LanguageEntry* entry) {
  const std::vector<std::uint16_t> languages = LanguagesOf(resources.thumbnails);
  const std::optional<std::size_t> chosen = languages::ExplorerChoice(languages, entry->player);
  if (!chosen) return;
  const LanguageResource& thumbnail = resources.thumbnails[*chosen];
  entry->hasThumbnail = true;
  entry->thumbnailLanguage = thumbnail.language;
  entry->thumbnail = thumbnail.bytes;
  entry->image = images::IdentifyImage(thumbnail.bytes);
}

// The first check that fails gives the reason, and `readable` is set only when all have passed.
// DescribeLanguages prints no metadata for an entry without it.
void ReadGdf(const std::string& bytes, LanguageEntry* entry) {
  std::string error;
  if (bytes.empty()) {
    entry->unreadable = "the resource is empty";
  } else if (!CheckGdfXml(bytes, &error)) {
    entry->unreadable = error;
  } else if (!ReadGdfMetadata(bytes, &entry->metadata)) {
    entry->unreadable = "the XML DOM cannot load it";
  } else {
    entry->readable = true;
  }
}

// A known folder's name, or its GUID as written.
std::string FolderName(const std::string& id) {
  // The GUID is turned into a CSIDL first, and the name is looked up by that number. The id comes
  // back as written both when it is not recognised and when the table has no such number.
  int csidl = 0;
  if (SUCCEEDED(KnownFolderToCsidl(Wide(id).c_str(), &csidl))) {
    for (const KnownFolder& folder : KnownFolders()) {
      if (folder.csidl == csidl) return folder.name;
    }
  }
  return id;
}

// A primary play task named Play that runs game.exe gives "play, primary  Play: game.exe"; a
// support task with index 0 named Web gives "support 0  Web: " and its link.
std::string TaskLine(const GdfTaskEntry& task) {
  std::string line = task.support ? "support" : "play";
  line += task.primary ? ", primary" : " " + task.index;
  line += "  " + task.name + ": ";
  switch (task.action) {
    case GdfTaskEntry::Action::kFile:
      if (!task.baseKnownFolderId.empty()) line += FolderName(task.baseKnownFolderId) + "\\";
      line += task.path + (task.arguments.empty() ? "" : " " + task.arguments);
      break;
    case GdfTaskEntry::Action::kLink:
      line += task.link;
      break;
    case GdfTaskEntry::Action::kNone:
      line += "(neither a FileTask nor a URLTask)";
      break;
  }
  return OneLine(line);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  // The comma depends on the text so far and not on the position, so empty items at the start add
  // nothing: "" and "a" give "a", and a list of empty items alone reads "(none)".
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text.empty() ? "(none)" : text;
}

std::string Links(const std::vector<GdfLink>& links) {
  std::vector<std::string> items;
  for (const GdfLink& link : links) {
    // The flag decides and not the text, so a URI that is present but empty shows as "<>".
    items.push_back(link.name + (link.hasUri ? " <" + link.uri + ">" : ""));
  }
  return Joined(items);
}

std::string RatingsText(const std::vector<GdfRating>& ratings) {
  std::vector<std::string> items;
  for (const GdfRating& rating : ratings) {
    std::string item =
        "rating " + rating.ratingId + " of the rating system " + rating.ratingSystemId;
    if (!rating.descriptors.empty()) item += " (descriptors " + Joined(rating.descriptors) + ")";
    items.push_back(item);
  }
  return Joined(items);
}

// "  LABEL  VALUE", the values of the usual labels in one column.
std::string Field(const std::string& label, const std::string& value) {
  // With the indent of two, values start after 28 characters: "name" gets 22 spaces, and "Windows
  // Experience Index", 24 long, gets two. A label of 26 or more is followed by two spaces and
  // pushes its value to the right.
  constexpr std::size_t kColumn = 26;
  std::string line = "  " + OneLine(label);
  // The raw label can be measured because OneLine replaces characters one for one and keeps the
  // length.
  line += label.size() < kColumn ? std::string(kColumn - label.size(), ' ') : "  ";
  return line + OneLine(value.empty() ? "(none)" : value) + "\n";
}

// A version stated in the GDF wins over the file it refers to. With neither, the empty result
// makes Field print "(none)"; PerformanceText relies on the same.
std::string VersionText(const GdfMetadata& metadata) {
  if (!metadata.version.empty()) return metadata.version;
  if (!metadata.versionFile.empty()) return "that of " + metadata.versionFile;
  return "";
}

std::string PerformanceText(const GdfMetadata& metadata) {
  if (!metadata.hasPerformance) return "";
  return "minimum " + metadata.minimumRating + ", recommended " + metadata.recommendedRating;
}

std::string BoxArtText(const LanguageEntry& entry) {
  if (!entry.hasThumbnail) return "none";
  std::string text(images::ImageFormatName(entry.image.format));
  if (entry.image.sizeKnown) {
    text +=
        ", " + std::to_string(entry.image.width) + " \u00D7 " + std::to_string(entry.image.height);
  }
  if (entry.thumbnailLanguage != entry.language) {
    text += " (the " + LanguageLabel(entry.thumbnailLanguage) + " GDF's: none of its own)";
  }
  return text;
}

// The neutral GDF has no language to name its player by, so the one PlayerOf found serves as the
// example.
std::string WhoSees(const LanguageEntry& entry) {
  const std::string label = LanguageLabel(entry.language);
  if (entry.language != languages::kNeutral) {
    return label + ": the GDF a player whose Windows is in " + label + " sees";
  }
  return label +
         ": the GDF a player whose Windows is in a language without a GDF of its own "
         "sees (" +
         LanguageLabel(entry.player) + ", for one)";
}

std::string DescribeMetadata(const GdfMetadata& metadata) {
  std::string text =
      Field("name", metadata.name) + Field("description", metadata.description) +
      Field("release date", metadata.releaseDate) + Field("version", VersionText(metadata)) +
      Field("genres", Joined(metadata.genres)) + Field("developers", Links(metadata.developers)) +
      Field("publishers", Links(metadata.publishers)) +
      Field("ratings", RatingsText(metadata.ratings)) +
      Field("Windows Experience Index", PerformanceText(metadata)) +
      Field("game executables", Joined(metadata.executables));
  // These labels come from the GDF itself, which is why Field cleans the label as well as the
  // value.
  for (const GdfExtra& extra : metadata.extras) text += Field(extra.element, extra.text);
  return text;
}

}  // namespace

std::vector<LanguageEntry> ReadLanguages(const ModuleResources& resources) {
  std::vector<LanguageEntry> entries;
  // One language for each GDF in the same order, as the shared index below relies on.
  const std::vector<std::uint16_t> languages = LanguagesOf(resources.gdfs);
  for (std::size_t index = 0; index < resources.gdfs.size(); ++index) {
    LanguageEntry entry;
    entry.language = languages[index];
    // Must be set before ReadThumbnail, which chooses the box art by this player.
    entry.player = PlayerOf(index, languages);
    ReadGdf(resources.gdfs[index].bytes, &entry);
    // Done for an unreadable GDF too, so such an entry can still carry box art, though the text
    // report does not print it.
    ReadThumbnail(resources, &entry);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The result is an index into `entries`, or empty when no GDF is chosen for this player.
std::optional<std::size_t> LoaderGdf(const std::vector<LanguageEntry>& entries,
                                     std::uint16_t player) {
  return languages::LoaderChoice(GdfLanguages(entries), player);
}

std::optional<std::size_t> ExplorerGdf(const std::vector<LanguageEntry>& entries,
                                       std::uint16_t player) {
  return languages::ExplorerChoice(GdfLanguages(entries), player);
}

std::string LanguageLabel(std::uint16_t language) { return languages::LanguageName(language); }

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Where char is signed, the bytes of a UTF-8 letter are negative: 0xC3 would be -61, below
    // 0x20, and turn into a space. The cast keeps such letters whole.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

std::string DescribeLanguages(const std::vector<LanguageEntry>& entries) {
  std::string text = "The GDF in each language, as the Games Explorer shows it (Vista, 7):\n";
  for (const LanguageEntry& entry : entries) {
    text += '\n';
    text += WhoSees(entry) + '\n';
    // An unreadable GDF gets its reason in place of the fields, and the report goes on with the
    // next language.
    if (!entry.readable) {
      text += "  not readable: " + OneLine(entry.unreadable) + "\n";
      continue;
    }
    text += DescribeMetadata(entry.metadata) + Field("box art", BoxArtText(entry));
    // Without tasks, Field puts "(none)" in the value column; otherwise the label stands alone as
    // a heading for the indented lines below it.
    text += entry.metadata.tasks.empty() ? Field("tasks", "") : "  tasks\n";
    for (const GdfTaskEntry& task : entry.metadata.tasks) text += "    " + TaskLine(task) + "\n";
  }
  return text;
}

}  // namespace gdfpack
