// The page `gdfpack check --html` writes: one self-contained HTML file that
// draws, for each language the module holds and each edition, the game's
// entry as the player sees it (the Games folder's tile with the box art and
// the name, the details beside it, the tasks menu), or that nothing is
// shown and what the tool left instead, with the warnings beside the entry
// they concern.  Images are inline (data: URIs); the page fetches nothing
// (its Content-Security-Policy forbids every fetch but data:) and needs no
// script.  Every text from the GDF is escaped: it is outside input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/gdfpack/check/language_report.h"

namespace gdfpack {

// A task in the menu: its name, and what it runs.
struct PageTask {
  std::string name;
  std::string runs;
  bool primary = false;
};

// One edition's view of the game for one player.
struct PageEdition {
  std::string title;    // "Windows 7"
  std::string outcome;  // how the tool's run went there
  bool shown = false;   // a Games folder shows the game
  // When shown: the rating beside the details (Windows ignores it in an
  // unsigned module), and the tasks menu and where it comes from.
  bool showRating = false;
  std::vector<PageTask> playTasks, supportTasks;
  std::string menuSource;
  // When not shown: why, and what the tool left instead.
  std::string nothingShown;
  std::vector<std::string> leftInstead;
  std::vector<std::string> warnings;
};

// One player's language: the GDF the Games Explorer shows them, its box
// art, and each edition.
struct PageLanguage {
  std::string heading;
  const LanguageEntry* gdf = nullptr;  // null when the player gets no readable GDF
  std::vector<PageEdition> editions;
};

struct PageContent {
  std::string file;     // the file checked, as given
  std::string summary;  // what was checked, and how
  std::string signature;
  std::vector<std::string> problems;
  std::vector<PageLanguage> languages;
};

// The whole page.
std::string RenderPage(const PageContent& content);

// `text` with HTML's special characters as references (& < > " ').
std::string EscapeHtml(std::string_view text);

// The bytes in base64, for a data: URI.
std::string Base64(std::string_view bytes);

}  // namespace gdfpack
