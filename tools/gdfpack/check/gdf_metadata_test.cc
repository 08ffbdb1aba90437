/*
 * Checks ReadGdfMetadata against the sample GDFs in the source tree and against small documents
 * built in the tests. Sample reads a file's bytes unchanged, and Gdf wraps a fragment in a root
 * and a GameDefinition, so each case spells out only the elements it is about. The tests cover the
 * plain fields and tasks, ratings, leftover elements, missing parts, the cut of long texts and
 * input that is not well formed.
 */
#include "tools/gdfpack/check/gdf_metadata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace gdfpack {
namespace {

// Opened in binary mode so that the UTF-16 sample reaches the parser byte for byte. A file that
// cannot be opened gives an empty string, which ReadGdfMetadata refuses, so the test stops at its
// ASSERT_TRUE.
std::string Sample(const std::string& name) {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A GDF whose GameDefinition holds `inside`.
std::string Gdf(
    const std::string& inside,
    const std::string& attributes = " gameID=\"{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}\"") {
  // attributes is joined directly to the tag name and must begin with a space unless it is empty.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<GameDefinitionFile xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">"
         "<GameDefinition" +
         attributes + ">" + inside + "</GameDefinition></GameDefinitionFile>";
}

TEST(GdfMetadata, TheSampleGameAsTheGamesExplorerShowsIt) {
  GdfMetadata metadata;
  ASSERT_TRUE(ReadGdfMetadata(Sample("demo_game.xml"), &metadata));
  EXPECT_TRUE(metadata.hasDefinition);
  EXPECT_EQ(metadata.gameId, "{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}");
  EXPECT_EQ(metadata.name, "Lanterns of Ostr\u00FD");
  EXPECT_EQ(metadata.description,
            "Carry the last lantern through the flooded city of Ostr\u00FD before the tide turns.");
  EXPECT_EQ(metadata.releaseDate, "2026-11-20");
  EXPECT_EQ(metadata.version, "1.2.0.0");
  EXPECT_EQ(metadata.genres, (std::vector<std::string>{"Adventure", "Puzzle"}));
  ASSERT_EQ(metadata.developers.size(), 1u);
  EXPECT_EQ(metadata.developers[0].name, "Lantern Works");
  EXPECT_EQ(metadata.developers[0].uri, "https://www.example.com/lantern-works");
  ASSERT_EQ(metadata.publishers.size(), 1u);
  EXPECT_EQ(metadata.publishers[0].name, "Quorvane Demo Publishing");
  EXPECT_TRUE(metadata.ratings.empty());
  EXPECT_TRUE(metadata.hasPerformance);
  EXPECT_EQ(metadata.minimumRating, "2.0");
  EXPECT_EQ(metadata.recommendedRating, "3.5");
  EXPECT_EQ(metadata.executables,
            (std::vector<std::string>{"Bin\\ostry.exe", "Tools\\editor.exe"}));
  EXPECT_TRUE(metadata.extras.empty());

  // Fatal when the count differs, because the lines below index up to tasks[5].
  ASSERT_EQ(metadata.tasks.size(), 6u);
  const GdfTaskEntry& primary = metadata.tasks[0];
  EXPECT_TRUE(primary.primary);
  EXPECT_EQ(primary.name, "Play");
  EXPECT_EQ(primary.path, "Bin\\ostry.exe");
  EXPECT_EQ(primary.arguments, "-fullscreen");
  EXPECT_EQ(metadata.tasks[2].name, "Level editor");
  EXPECT_EQ(metadata.tasks[2].index, "2");
  const GdfTaskEntry& web = metadata.tasks[4];
  // Support's tasks follow Play's in the list, so this entry also checks the order of the groups.
  EXPECT_TRUE(web.support);
  EXPECT_EQ(web.action, GdfTaskEntry::Action::kLink);
  EXPECT_EQ(web.link, "https://www.example.com/lantern-works/ostry");
  EXPECT_EQ(metadata.tasks[5].baseKnownFolderId, "{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}");
}

TEST(GdfMetadata, TheGermanSampleAndTheUtf16One) {
  GdfMetadata german;
  ASSERT_TRUE(ReadGdfMetadata(Sample("demo_game_de.xml"), &german));
  EXPECT_EQ(german.name, "Die Laternen von Ostr\u00FD");
  EXPECT_EQ(german.genres, (std::vector<std::string>{"Abenteuer", "Denkspiel"}));
  EXPECT_EQ(german.tasks[1].name, "Im Fenster spielen");
  GdfMetadata utf16;
  // Only the presence of a name is checked: it shows that the UTF-16 bytes were decoded and the
  // elements matched.
  ASSERT_TRUE(ReadGdfMetadata(Sample("demo_game_utf16.xml"), &utf16));
  EXPECT_FALSE(utf16.name.empty());
}

TEST(GdfMetadata, RatingsWithTheirDescriptorsAndAVersionFromAFile) {
  GdfMetadata metadata;
  ASSERT_TRUE(ReadGdfMetadata(
      Gdf("<Name>R</Name><Ratings><Rating ratingSystemID=\"{S}\" ratingID=\"{R}\">"
          "<Descriptor descriptorID=\"{D1}\"/><Descriptor descriptorID=\"{D2}\"/></Rating>"
          "</Ratings><Version><VersionFile path=\"Bin\\game.exe\"/></Version>"),
      &metadata));
  ASSERT_EQ(metadata.ratings.size(), 1u);
  EXPECT_EQ(metadata.ratings[0].ratingSystemId, "{S}");
  EXPECT_EQ(metadata.ratings[0].ratingId, "{R}");
  EXPECT_EQ(metadata.ratings[0].descriptors, (std::vector<std::string>{"{D1}", "{D2}"}));
  // VersionFile names a file and carries no number, so version stays empty and only versionFile is
  // filled.
  EXPECT_EQ(metadata.version, "");
  EXPECT_EQ(metadata.versionFile, "Bin\\game.exe");
}

// The game provider, an RSS feed and other elements the check does not read
// field by field come as written: where, attributes, children.
TEST(GdfMetadata, OtherElementsComeAsWritten) {
  GdfMetadata metadata;
  ASSERT_TRUE(ReadGdfMetadata(
      Gdf("<Name>X</Name><SavedGames baseKnownFolderID=\"{F}\" path=\"Saves\"/>"
          "<ExtendedProperties><GameTasks/><Feed kind=\"news\"><Link>https://f.example/</Link>"
          "</Feed><Maker>Lantern Works</Maker></ExtendedProperties>"),
      &metadata));
  // Name is read as a field and GameTasks as tasks, so neither is among the three. The
  // GameDefinition child comes first, then those of ExtendedProperties.
  ASSERT_EQ(metadata.extras.size(), 3u);
  EXPECT_EQ(metadata.extras[0].element, "SavedGames");
  EXPECT_EQ(metadata.extras[0].text, "baseKnownFolderID={F}; path=Saves");
  EXPECT_EQ(metadata.extras[1].element, "ExtendedProperties/Feed");
  // The attribute of Feed comes first, then its child Link with a colon and its text, joined by a
  // semicolon.
  EXPECT_EQ(metadata.extras[1].text, "kind=news; Link: https://f.example/");
  EXPECT_EQ(metadata.extras[2].element, "ExtendedProperties/Maker");
  // Maker has neither attributes nor element children, so its own text is the whole description.
  EXPECT_EQ(metadata.extras[2].text, "Lantern Works");
}

// Each case states which of the three flags should be set. The prefixed name is compared as g:Name
// and so does not count as a Name. Even without a GameDefinition the document is well formed, and
// the read itself must succeed.
TEST(GdfMetadata, WhatIsMissingIsSaid) {
  struct Case {
    const char* what;
    std::string gdf;
    bool definition, gameId, name;
  } cases[] = {
      {"everything", Gdf("<Name>N</Name>"), true, true, true},
      {"no gameID", Gdf("<Name>N</Name>", ""), true, false, true},
      {"an empty name", Gdf("<Name>  </Name>"), true, true, false},
      {"no name", Gdf("<Description>D</Description>"), true, true, false},
      {"a prefixed name", Gdf("<g:Name xmlns:g=\"urn:g\">N</g:Name>"), true, true, false},
      {"no GameDefinition", "<GameDefinitionFile><Other/></GameDefinitionFile>", false, false,
       false},
  };
  for (const Case& c : cases) {
    GdfMetadata metadata;
    ASSERT_TRUE(ReadGdfMetadata(c.gdf, &metadata)) << c.what;
    EXPECT_EQ(metadata.hasDefinition, c.definition) << c.what;
    EXPECT_EQ(metadata.hasGameId, c.gameId) << c.what;
    EXPECT_EQ(metadata.hasName, c.name) << c.what;
  }
}

TEST(GdfMetadata, LongTextsAreKeptToTheirStart) {
  const std::string huge(100000, 'h');
  GdfMetadata metadata;
  ASSERT_TRUE(ReadGdfMetadata(
      Gdf("<Name>" + huge + "</Name><Genres><Genre>" + huge + "</Genre></Genres>"), &metadata));
  // The text is one repeated ASCII letter, so characters, UTF-16 units and bytes agree, and
  // exactly 1000 letters remain before the dots.
  EXPECT_EQ(metadata.name, std::string(kLongestText, 'h') + "...");
  EXPECT_EQ(metadata.genres[0], std::string(kLongestText, 'h') + "...");
  // A character beyond the first plane is not split at the cut.
  std::string pairs;
  // This character takes four bytes in UTF-8 and two units in UTF-16, so the byte and unit counts
  // differ.
  for (std::size_t i = 0; i < kLongestText; ++i) pairs += "\xF0\x9F\x8F\xAE";
  ASSERT_TRUE(ReadGdfMetadata(Gdf("<Name>x" + pairs + "</Name>"), &metadata));
  // The leading x shifts the pairs to odd positions, so unit 999 is the first half of a pair. The
  // cut moves back to 999 units: the x and 499 pairs, which is (1000 - 2) / 2 * 4 = 1996 bytes
  // after the x.
  EXPECT_EQ(metadata.name, "x" + pairs.substr(0, (kLongestText - 2) / 2 * 4) + "...");
}

TEST(GdfMetadata, NotAWellFormedDocument) {
  GdfMetadata metadata;
  // Shows that the output is cleared even when the read fails.
  metadata.name = "left over";
  EXPECT_FALSE(ReadGdfMetadata("<GameDefinitionFile><GameDefinition>", &metadata));
  EXPECT_EQ(metadata.name, "");
  EXPECT_FALSE(ReadGdfMetadata("", &metadata));
}

}  // namespace
}  // namespace gdfpack
