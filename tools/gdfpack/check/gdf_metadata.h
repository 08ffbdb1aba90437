// What the Games Explorer shows of one GDF, read from its bytes with the
// platform's XML DOM (dom_document.h): the game's name, description,
// release date, version, genres, developers and publishers with their
// links, ratings with their descriptors, the Windows Experience Index
// figures, the game executables, the tasks as written, and whatever else
// the GDF holds (the game provider, an RSS feed) as written.  Element and
// attribute names are those of Microsoft's GDF schema ("The
// Game-Definition-File (GDF) Schema"), matched as written, case included,
// as the tool's own selections match them.
#pragma once

#include <string>
#include <vector>

namespace gdfpack {

// A text of the GDF is kept to its first kLongestText characters, then
// "..." (a GDF's boundedString may hold 32 768).
inline constexpr std::size_t kLongestText = 1000;

struct GdfLink {
  std::string name;
  bool hasUri = false;
  std::string uri;  // the URI attribute
};

struct GdfRating {
  std::string ratingSystemId;            // ratingSystemID
  std::string ratingId;                  // ratingID
  std::vector<std::string> descriptors;  // each Descriptor's descriptorID
};

// A Primary or Task element under Play or Support, as written.
struct GdfTaskEntry {
  bool support = false;
  bool primary = false;
  std::string index;  // as written; empty for the primary task
  std::string name;   // as written; "Play" for the primary task
  enum class Action { kNone, kFile, kLink } action = Action::kNone;
  std::string path, arguments, baseKnownFolderId;  // a FileTask's
  std::string link;                                // a URLTask's Link
};

// An element the check does not read field by field (the game provider,
// an RSS feed, saved games), as written: where it is, its attributes and
// its children's texts.
struct GdfExtra {
  std::string element;  // "ExtendedProperties/..." or a GameDefinition child
  std::string text;
};

struct GdfMetadata {
  bool hasDefinition = false;  // a GameDefinition element under the root
  bool hasGameId = false;
  std::string gameId;
  bool hasName = false;  // a Name element with some text
  std::string name, description, releaseDate;
  std::string version;      // VersionNumber's versionNumber
  std::string versionFile;  // VersionFile's path: the version is read from that file
  std::vector<std::string> genres;
  std::vector<GdfLink> developers, publishers;
  std::vector<GdfRating> ratings;
  bool hasPerformance = false;  // WindowsSystemPerformanceRating
  std::string minimumRating, recommendedRating;
  std::vector<std::string> executables;  // each GameExecutable's path
  std::vector<GdfTaskEntry> tasks;       // Play's, then Support's
  std::vector<GdfExtra> extras;
};

// Reads `bytes`; false when they are not a well-formed document.
bool ReadGdfMetadata(const std::string& bytes, GdfMetadata* metadata);

}  // namespace gdfpack
