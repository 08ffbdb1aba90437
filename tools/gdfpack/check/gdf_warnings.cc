/*
 * Checks the languages of one GDF binary for things a player would miss and writes a sentence for
 * each finding. FindWarnings passes the same read-only subject through seven independent checks,
 * which append to one shared list, so the order of the calls is the order of the report. The
 * checks that use a GDF's metadata skip entries that could not be read. A warning that names no
 * editions keeps the default of GdfWarning, those with a Games Explorer. DescribeWarnings then
 * turns the finished list into printable lines.
 */
#include "tools/gdfpack/check/gdf_warnings.h"

#include <algorithm>
#include <set>

#include "tools/gdfpack/pack/gdf_binary.h"
#include "tools/languages/resource_languages.h"

namespace gdfpack {

namespace {

using Warnings = std::vector<GdfWarning>;

// Names one GDF inside a sentence: 0x0407 gives "the de-DE GDF".
std::string Gdf(std::uint16_t language) { return "the " + LanguageLabel(language) + " GDF"; }

// The languages of the entries that show the box art of `thumbnailLanguage`.
std::vector<std::uint16_t> ShowingBoxArt(const WarningSubject& subject,
                                         std::uint16_t thumbnailLanguage) {
  std::vector<std::uint16_t> languages;
  for (const LanguageEntry& entry : subject.entries) {
    // hasThumbnail has to be tested as well: thumbnailLanguage means nothing for an entry without
    // box art, yet its value could still equal the language looked for.
    if (entry.hasThumbnail && entry.thumbnailLanguage == thumbnailLanguage) {
      languages.push_back(entry.language);
    }
  }
  return languages;
}

// Fires only when no entry at all has box art, so a single picture in any language silences it. An
// empty list of entries gets the warning too. The languages stay empty, which stands for every
// GDF.
void NoBoxArt(const WarningSubject& subject, Warnings* warnings) {
  for (const LanguageEntry& entry : subject.entries) {
    if (entry.hasThumbnail) return;
  }
  warnings->push_back(
      {WarningKind::kNoBoxArt,
       std::string(subject.moduleGiven ? "the module holds no box art (DATA/__GDF_THUMBNAIL)"
                                       : "no box art is given (--thumbnail IMAGE)") +
           ": the Games folder has no picture of the game to show on its tile or beside its "
           "details; pack the box art with the GDF (gdfpack GDF.xml --thumbnail box_art.png, "
           "a 256 \u00D7 256 PNG)",
       {}});
}

std::string SizeText(const images::ImageInfo& image) {
  return std::to_string(image.width) + " \u00D7 " + std::to_string(image.height);
}

// The box art each GDF shows, once per image: in a format the Games
// Explorer does not take, or not 256 x 256.
void BoxArtImages(const WarningSubject& subject, Warnings* warnings) {
  // The box art languages already looked at. Several entries can show one image: with English and
  // German GDFs and only English box art, both entries have thumbnailLanguage 0x0409, and the
  // second is skipped here.
  std::set<std::uint16_t> seen;
  for (const LanguageEntry& entry : subject.entries) {
    if (!entry.hasThumbnail || !seen.insert(entry.thumbnailLanguage).second) continue;
    const std::string which = "the box art of " + Gdf(entry.thumbnailLanguage);
    // The image is reported once, so its warning carries the languages of all entries that show
    // it, not just of the entry that came first.
    const std::vector<std::uint16_t> shown = ShowingBoxArt(subject, entry.thumbnailLanguage);
    const images::ImageInfo& image = entry.image;
    // The format is tested before the size, and the branches exclude each other, so an image gets
    // at most one warning.
    if (image.format == images::ImageFormat::kNone) {
      warnings->push_back({WarningKind::kBoxArtFormat,
                           which + " is in none of the formats the Games Explorer takes (BMP, "
                                   "GIF, JPEG, Exif, PNG, TIFF): the Games folder shows no "
                                   "picture of the game with it; save it as a PNG",
                           shown});
    } else if (!image.sizeKnown) {
      warnings->push_back({WarningKind::kBoxArtSize,
                           which + " (" + std::string(images::ImageFormatName(image.format)) +
                               ") gives no size in its header: the Games folder may not draw "
                               "it; save it again as a 256 \u00D7 256 PNG",
                           shown});
    } else if (image.width != 256 || image.height != 256) {
      // One wrong side is enough: 512 × 256 is reported just as 48 × 48 is. A 256 × 256 image
      // passes all three branches without a warning.
      warnings->push_back({WarningKind::kBoxArtSize,
                           which + " is " + SizeText(image) +
                               " pixels: the Games folder fits it into a 256 \u00D7 256 tile, "
                               "the size Microsoft recommends for box art, scaled or with "
                               "margins; make it 256 \u00D7 256",
                           shown});
    }
  }
}

// The rating warning (its words as before the check read every language).
void RatingUnsigned(const WarningSubject& subject, Warnings* warnings) {
  if (subject.moduleSigned) return;
  std::vector<std::uint16_t> rated;
  for (const LanguageEntry& entry : subject.entries) {
    // Collects the languages that declare at least one rating, so one warning covers them all and
    // a GDF without ratings is not named in it.
    if (entry.readable && !entry.metadata.ratings.empty()) rated.push_back(entry.language);
  }
  if (rated.empty()) return;
  warnings->push_back({WarningKind::kRatingUnsigned,
                       "the GDF declares a rating and the module is not signed: Games Explorer "
                       "ignores ratings information in unsigned files, and parental controls "
                       "with it; sign the module with a trusted certificate (docs/signing.md).",
                       rated});
}

// Measures each GDF against the first readable one that has a GameDefinition, not against its
// neighbour. With the gameIDs A, B, B there are two warnings, for the second and the third,
// although those two agree.
void GameIds(const WarningSubject& subject, Warnings* warnings) {
  const LanguageEntry* first = nullptr;
  for (const LanguageEntry& entry : subject.entries) {
    // A GDF without a GameDefinition is left to RequiredMissing; here it would count as one
    // without a gameID and be reported a second time.
    if (!entry.readable || !entry.metadata.hasDefinition) continue;
    const GdfMetadata& metadata = entry.metadata;
    if (!first) {
      first = &entry;
      continue;
    }
    // The has-flags go in with the texts, so a GDF with no gameID can be compared too. Letter case
    // makes no difference.
    if (SameGameId(first->metadata.hasGameId, first->metadata.gameId, metadata.hasGameId,
                   metadata.gameId)) {
      continue;
    }
    auto id = [](const GdfMetadata& m) { return m.hasGameId ? "gameID " + m.gameId : "no gameID"; };
    warnings->push_back(
        {WarningKind::kGameIds,
         Gdf(entry.language) + " has " + id(metadata) + ", " + Gdf(first->language) + " " +
             id(first->metadata) +
             ": the gameID \"uniquely identifies your game title to Games Explorer\", and "
             "players of these languages would get two titles for one game; give every GDF "
             "the same gameID",
         {first->language, entry.language}});
  }
}

std::string PlayerText(std::uint16_t player) {
  return "a player whose Windows is in " + LanguageLabel(player);
}

// For each language of the module's GDFs and US English: the GDF the
// tool's loader takes against the one the Games Explorer shows.
void ReadersDiffer(const WarningSubject& subject, Warnings* warnings) {
  // The Windows languages to try. A neutral GDF belongs to no particular player, so it adds none.
  std::vector<std::uint16_t> players;
  for (const LanguageEntry& entry : subject.entries) {
    if (entry.language != languages::kNeutral) players.push_back(entry.language);
  }
  // US English is tried even when no GDF is in it, and only once when there is one. A neutral and
  // a German GDF give the players German and US English.
  if (std::find(players.begin(), players.end(), languages::kEnglishUs) == players.end()) {
    players.push_back(languages::kEnglishUs);
  }
  for (std::uint16_t player : players) {
    // Each result, when there is one, is an index into subject.entries, so the comparison below is
    // between entries and not between languages.
    const auto loader = LoaderGdf(subject.entries, player);
    const auto explorer = ExplorerGdf(subject.entries, player);
    if (!loader || !explorer || *loader == *explorer) continue;
    const std::uint16_t shown = subject.entries[*explorer].language;
    const std::uint16_t named = subject.entries[*loader].language;
    // Filed under the GDF the Games Explorer shows, but for the editions where the tool's own
    // shortcuts are the tasks, since there the names come from the other GDF.
    warnings->push_back(
        {WarningKind::kReadersDiffer,
         "for " + PlayerText(player) + " the Games Explorer shows " + Gdf(shown) +
             ", but the tool reads " + Gdf(named) + " (Windows' resource loader takes " +
             (named == languages::kNeutral ? "a neutral resource first" : "that one first") +
             "): on Vista, and on XP, Windows 10 and 11, where the tool's task shortcuts are "
             "the tasks, they are named from " +
             Gdf(named) +
             "; ship every language tagged, "
             "US English among them, and no neutral GDF (gdfpack en-US=GDF.xml "
             "de-DE=GDF_de.xml ...)",
         {shown},
         kWithToolShortcuts});
  }
}

void RequiredMissing(const WarningSubject& subject, Warnings* warnings) {
  for (const LanguageEntry& entry : subject.entries) {
    if (!entry.readable) continue;
    const GdfMetadata& metadata = entry.metadata;
    const std::string which = Gdf(entry.language);
    // Puts the GDF's name before the text and files the warning under this entry's language alone.
    auto add = [&](const std::string& text) {
      warnings->push_back({WarningKind::kRequiredMissing, which + " " + text, {entry.language}});
    };
    if (!metadata.hasDefinition) {
      add("has no GameDefinition element, which the GDF schema requires under "
          "GameDefinitionFile: the Games Explorer finds no game in it; put the game's "
          "GameDefinition first in GameDefinitionFile");
      // Without a GameDefinition there is no gameID or Name either. Stopping here keeps one cause
      // from giving three warnings.
      continue;
    }
    // This test and the next are independent: a GDF that lacks both gameID and Name gets two
    // warnings.
    if (!metadata.hasGameId) {
      add("has no gameID on GameDefinition, which the GDF schema requires (it \"uniquely "
          "identifies your game title to Games Explorer\"); add gameID=\"{GUID}\", the same in "
          "every language");
    }
    if (!metadata.hasName) {
      add("has no Name (or an empty one), which the GDF schema requires: the Games folder has "
          "no name to show under the box art; add <Name>...</Name> to GameDefinition");
    }
  }
}

// Warns once per task and language, so two file tasks present in both GDFs of a module give four
// warnings.
void SupportTasksHidden(const WarningSubject& subject, Warnings* warnings) {
  for (const LanguageEntry& entry : subject.entries) {
    if (!entry.readable) continue;
    for (const GdfTaskEntry& task : entry.metadata.tasks) {
      // Play tasks are not concerned, and a support task that is a link does show on Windows 7.
      if (!task.support || task.action == GdfTaskEntry::Action::kLink) continue;
      warnings->push_back(
          {WarningKind::kSupportTaskHidden,
           "support task \"" + OneLine(task.name) + "\" (index \"" + OneLine(task.index) +
               "\") of " + Gdf(entry.language) +
               " is not shown on Windows 7, whose Games Explorer shows only support tasks "
               "that are web links (URLTask); make it a play task, or a link, for Windows 7's "
               "players to see it",
           {entry.language},
           kOnWin7});
    }
  }
}

}  // namespace

std::vector<GdfWarning> FindWarnings(const WarningSubject& subject) {
  Warnings warnings;
  // This check and the next cannot both fire: the first needs every entry to be without box art,
  // the second looks only at entries that have it.
  NoBoxArt(subject, &warnings);
  BoxArtImages(subject, &warnings);
  RatingUnsigned(subject, &warnings);
  GameIds(subject, &warnings);
  ReadersDiffer(subject, &warnings);
  RequiredMissing(subject, &warnings);
  SupportTasksHidden(subject, &warnings);
  return warnings;
}

// Ends each warning with a line break; an empty list gives an empty string. Languages and editions
// are not printed, so a text has to make sense without them.
std::string DescribeWarnings(const std::vector<GdfWarning>& warnings) {
  std::string text;
  for (const GdfWarning& warning : warnings) text += "Warning: " + warning.text + "\n";
  return text;
}

}  // namespace gdfpack
