// The warnings of `gdfpack check`: what a player would miss or see wrongly
// in the Games folder, each with what to change, from what Microsoft
// documents of the Games Explorer (docs/gdf.md names the page for each).
// They concern every language of the GDF binary (language_report.h) and
// hold on both platforms; none of them changes the exit status unless
// `--strict` is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gdfpack/check/language_report.h"

namespace gdfpack {

// The editions a warning concerns, as a mask.
enum WarningEditions : unsigned {
  kOnXp = 1,
  kOnVista = 2,
  kOnWin7 = 4,
  kOnWin10 = 8,
  kWithExplorer = kOnVista | kOnWin7,                // a Games Explorer shows the GDF
  kWithToolShortcuts = kOnXp | kOnVista | kOnWin10,  // the tool's shortcuts are the tasks
};

enum class WarningKind {
  kNoBoxArt,
  kBoxArtFormat,
  kBoxArtSize,
  kRatingUnsigned,
  kGameIds,
  kReadersDiffer,
  kRequiredMissing,
  kSupportTaskHidden,
};

struct GdfWarning {
  WarningKind kind;
  std::string text;  // one line: what the player sees, and what to change
  // The GDFs (by language) whose entries it concerns; empty: every one.
  std::vector<std::uint16_t> languages;
  unsigned editions = kWithExplorer;
};

struct WarningSubject {
  std::vector<LanguageEntry> entries;
  bool moduleGiven = false;  // else a GDF file, its box art from --thumbnail
  bool moduleSigned = false;
};

// Every warning for `subject`: the box art's first, then the rating's, the
// gameIDs', the readers', the required elements' and the tasks', each in
// the order of the module's languages.
std::vector<GdfWarning> FindWarnings(const WarningSubject& subject);

// The report's lines: "Warning: TEXT" each.
std::string DescribeWarnings(const std::vector<GdfWarning>& warnings);

}  // namespace gdfpack
