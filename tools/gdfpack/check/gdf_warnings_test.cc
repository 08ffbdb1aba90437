/*
 * Tests the warnings on small GDFs built in memory and on the files of the sample game. The
 * fixtures pass through ReadLanguages before FindWarnings, so the fallback from one language to
 * another is tested along with the checks. A table of cases counts how often each kind fires, and
 * the remaining tests pin the wording, the languages, the editions and the order.
 */
#include "tools/gdfpack/check/gdf_warnings.h"
#include "tests/testing/image_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace gdfpack {
namespace {

// Windows language identifiers for de-DE and en-US. The fixtures use 0 for a neutral resource.
constexpr std::uint16_t kGerman = 0x0407;
constexpr std::uint16_t kEnglish = 0x0409;

// Opened as binary so that the bytes of a PNG arrive unchanged on Windows. A file that cannot be
// opened gives an empty string here, and shows up only through the warnings a test then counts.
std::string Sample(const std::string& name) {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The default gameID of the fixtures. Two GDFs built with the defaults therefore share it, and the
// gameID check stays silent unless a case passes another.
constexpr char kId[] = "{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}";

// A small GDF: a game named `name` with `inside` after its name, its
// play task a primary file task.
std::string Gdf(const std::string& inside = "", const std::string& id = kId,
                const std::string& name = "Small") {
  // An empty id or name drops the whole attribute or element instead of writing it empty, which is
  // how the cases without a gameID or a name are built. The inside text goes in as it is, so it
  // must be well-formed XML.
  return "<?xml version=\"1.0\"?><GameDefinitionFile><GameDefinition" +
         (id.empty() ? "" : " gameID=\"" + id + "\"") + ">" +
         (name.empty() ? "" : "<Name>" + name + "</Name>") + inside +
         "<ExtendedProperties><GameTasks><Play><Primary><FileTask path=\"g.exe\"/></Primary>"
         "</Play></GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";
}

// Passed as the inside text, so it lands within GameDefinition. One rating is enough for the check
// on unsigned modules.
const char kRating[] =
    "<Ratings><Rating ratingSystemID=\"{768BD93D-63BE-46A9-8994-0B53C4B5248F}\" "
    "ratingID=\"{85D0D7D7-F5B2-4D5A-8C0C-0A5A4F1A5E3E}\"/></Ratings>";

// One row of the table below. The resources are written as two lists, the GDFs first and the box
// art second, each item a language and its bytes.
struct Case {
  const char* what;
  ModuleResources resources;
  bool moduleSigned;
  std::map<WarningKind, int> expected;  // each kind that fires, and how often
};

std::map<WarningKind, int> Fired(const Case& c) {
  WarningSubject subject;
  subject.entries = ReadLanguages(c.resources);
  // Fixed for all cases, because it changes only the words of the missing box art warning, not
  // which kinds fire.
  subject.moduleGiven = true;
  subject.moduleSigned = c.moduleSigned;
  std::map<WarningKind, int> fired;
  // Kinds that do not fire are absent from the map, not present with a zero. Comparing whole maps
  // therefore also catches a kind the case did not expect.
  for (const GdfWarning& warning : FindWarnings(subject)) ++fired[warning.kind];
  return fired;
}

// Each warning fires on a small fixture of its own, and stays silent on the
// sample game: its GDF with its box art, and its two-language module, on
// which only what the sample shows on purpose fires (two support tasks that
// are files, which Windows 7 does not show; the module's neutral GDF beside
// the German one).
TEST(GdfWarnings, EachFiresOnItsFixtureAndNoneElse) {
  using K = WarningKind;
  // Box art that draws no warning, so that a case can use it to keep the box art checks quiet and
  // show its own finding alone.
  const std::string png = image_fixture::PngStart(256, 256);
  const std::string sample = Sample("demo_game.xml"), sampleArt = Sample("box_art.png");
  // Cases come in pairs where they can: one fixture that fires and a near twin that must not, such
  // as the rating in an unsigned and a signed module. Where only the English GDF has box art, the
  // German one borrows it, so the missing box art warning stays silent. The last case holds a file
  // task and a web link and expects a count of one, for the file.
  const Case cases[] = {
      {"the sample with its box art",
       {{{0, sample}}, {{0, sampleArt}}},
       false,
       {{K::kSupportTaskHidden, 2}}},
      {"the sample's module",
       {{{0, sample}, {kGerman, Sample("demo_game_de.xml")}},
        {{0, sampleArt}, {kGerman, Sample("box_art_de.png")}}},
       false,
       {{K::kReadersDiffer, 1}, {K::kSupportTaskHidden, 4}}},
      {"a small GDF with its box art", {{{0, Gdf()}}, {{0, png}}}, false, {}},
      {"no box art", {{{0, Gdf()}}, {}}, false, {{K::kNoBoxArt, 1}}},
      {"box art that is no image",
       {{{0, Gdf()}}, {{0, "GIF87 but not"}}},
       false,
       {{K::kBoxArtFormat, 1}}},
      {"box art of 512 x 256",
       {{{0, Gdf()}}, {{0, image_fixture::PngStart(512, 256)}}},
       false,
       {{K::kBoxArtSize, 1}}},
      {"box art whose size is not in its header",
       {{{0, Gdf()}}, {{0, image_fixture::PngStart(0, 0)}}},
       false,
       {{K::kBoxArtSize, 1}}},
      {"one box art for two GDFs, too small",
       {{{kEnglish, Gdf()}, {kGerman, Gdf()}}, {{kEnglish, image_fixture::PngStart(48, 48)}}},
       false,
       {{K::kBoxArtSize, 1}}},
      {"a rating, unsigned", {{{0, Gdf(kRating)}}, {{0, png}}}, false, {{K::kRatingUnsigned, 1}}},
      {"a rating, signed", {{{0, Gdf(kRating)}}, {{0, png}}}, true, {}},
      {"gameIDs that differ",
       {{{kEnglish, Gdf()}, {kGerman, Gdf("", "{00000000-0000-0000-0000-000000000001}")}},
        {{kEnglish, png}}},
       false,
       {{K::kGameIds, 1}}},
      {"gameIDs in two letter cases",
       {{{kEnglish, Gdf()}, {kGerman, Gdf("", "{3d5f1c2a-8b47-4e19-9c0d-6a2e7f41b853}")}},
        {{kEnglish, png}}},
       false,
       {}},
      {"a neutral GDF beside a German one",
       {{{0, Gdf()}, {kGerman, Gdf()}}, {{0, png}}},
       false,
       {{K::kReadersDiffer, 1}}},
      {"a German GDF beside a neutral one, listed first",
       {{{kGerman, Gdf()}, {0, Gdf()}}, {{0, png}}},
       false,
       {{K::kReadersDiffer, 1}}},
      {"English and German, tagged",
       {{{kEnglish, Gdf()}, {kGerman, Gdf()}}, {{kEnglish, png}}},
       false,
       {}},
      {"German alone", {{{kGerman, Gdf()}}, {{kGerman, png}}}, false, {}},
      {"no gameID", {{{0, Gdf("", "")}}, {{0, png}}}, false, {{K::kRequiredMissing, 1}}},
      {"no name", {{{0, Gdf("", kId, "")}}, {{0, png}}}, false, {{K::kRequiredMissing, 1}}},
      {"no GameDefinition",
       {{{0, "<GameDefinitionFile><Game/></GameDefinitionFile>"}}, {{0, png}}},
       false,
       {{K::kRequiredMissing, 1}}},
      {"a support task that is a file",
       {{{0, Gdf("<ExtendedProperties><GameTasks><Support><Task index=\"0\" name=\"Manual\">"
                 "<FileTask path=\"m.txt\"/></Task><Task index=\"1\" name=\"Web\"><URLTask "
                 "Link=\"https://example.com/\"/></Task></Support></GameTasks>"
                 "</ExtendedProperties>")}},
        {{0, png}}},
       false,
       {{K::kSupportTaskHidden, 1}}},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the case's description says which
  // one failed.
  for (const Case& c : cases) EXPECT_EQ(Fired(c), c.expected) << c.what;
}

TEST(GdfWarnings, EachSaysWhatThePlayerSeesAndWhatToChange) {
  WarningSubject subject;
  subject.moduleGiven = true;
  // A neutral and a German GDF without box art give exactly two warnings: the missing box art,
  // then the readers that differ for a German player. For US English both readers take the neutral
  // GDF.
  subject.entries = ReadLanguages({{{0, Gdf()}, {kGerman, Gdf()}}, {}});
  const std::vector<GdfWarning> warnings = FindWarnings(subject);
  // Must stop the test on a mismatch, since the lines below index the list.
  ASSERT_EQ(warnings.size(), 2u);
  // A search backwards from position 0 can match only at the start, so this compares the beginning
  // of the text.
  EXPECT_EQ(warnings[0].text.rfind("the module holds no box art (DATA/__GDF_THUMBNAIL): the Games "
                                   "folder has no picture of the game",
                                   0),
            0u)
      << warnings[0].text;
  EXPECT_TRUE(warnings[0].languages.empty());
  EXPECT_EQ(warnings[0].editions, unsigned{kWithExplorer});
  EXPECT_EQ(warnings[1].text,
            "for a player whose Windows is in de-DE the Games Explorer shows the de-DE GDF, but "
            "the tool reads the neutral GDF (Windows' resource loader takes a neutral resource "
            "first): on Vista, and on XP, Windows 10 and 11, where the tool's task shortcuts are "
            "the tasks, they are named from the neutral GDF; ship every language tagged, US "
            "English among them, and no neutral GDF (gdfpack en-US=GDF.xml de-DE=GDF_de.xml "
            "...)");
  // Only the GDF the Games Explorer shows is listed, not the neutral one the tool reads.
  EXPECT_EQ(warnings[1].languages, std::vector<std::uint16_t>{kGerman});
  EXPECT_EQ(warnings[1].editions, unsigned{kWithToolShortcuts});
  EXPECT_EQ(DescribeWarnings(warnings).rfind("Warning: the module holds no box art", 0), 0u);
}

// A GDF file without --thumbnail is told to give one.
TEST(GdfWarnings, AGdfFileIsToldOfThumbnail) {
  // moduleGiven stays false, which selects the wording about the option in place of the one about
  // the module.
  WarningSubject subject;
  subject.entries = ReadLanguages({{{0, Gdf()}}, {}});
  const std::vector<GdfWarning> warnings = FindWarnings(subject);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text.rfind("no box art is given (--thumbnail IMAGE)", 0), 0u);
}

TEST(GdfWarnings, TheBoxArtWarningNamesThePlayersItConcerns) {
  WarningSubject subject;
  subject.moduleGiven = true;
  // The German GDF has no box art of its own and falls back to the English image.
  subject.entries = ReadLanguages(
      {{{kEnglish, Gdf()}, {kGerman, Gdf()}}, {{kEnglish, image_fixture::PngStart(100, 100)}}});
  const std::vector<GdfWarning> warnings = FindWarnings(subject);
  ASSERT_EQ(warnings.size(), 1u);
  // The text names en-US, the language the image is stored under, though a German player sees it
  // too.
  EXPECT_EQ(warnings[0].text,
            "the box art of the en-US GDF is 100 \u00D7 100 pixels: the Games folder fits it into "
            "a 256 \u00D7 256 tile, the size Microsoft recommends for box art, scaled or with "
            "margins; make it 256 \u00D7 256");
  // Both languages are listed for the one warning, in the order of the entries.
  EXPECT_EQ(warnings[0].languages, (std::vector<std::uint16_t>{kEnglish, kGerman}));
}

}  // namespace
}  // namespace gdfpack
