/*
 * Writes small resource modules at one path and checks which GDF and which thumbnail ReadModuleGdf
 * takes from them for a machine of a given language. In each case the test machine is set up
 * first, the module is written on it, and only then is it read. Expected and actual thumbnails are
 * both turned into text by the Told overloads, so a mismatch shows as words instead of ids. The
 * second test covers the reads that must fail.
 */
#include "standin/gameux/module_gdf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tools/languages/locale_names.h"
#include "tests/testing/image_fixture.h"

namespace standin {
namespace {

using namespace std::string_literals;

constexpr char16_t kModule[] = u"C:\\Games\\Lanterns\\gdf.dll";
// A language id keeps the primary language in its low ten bits and the sublanguage above them.
// German, 0x0407, is primary 0x07 with sublanguage 1, and its parent 0x0007 has sublanguage 0.
// Austrian German has the same parent but is not 0x0407, so a de-AT machine passes over a kGerman
// resource.
constexpr std::uint16_t kNeutral = 0x0000, kGerman = 0x0407, kGermanParent = 0x0007,
                        kEnglishUs = 0x0409, kFrench = 0x040C;

// A GDF whose game is called `name`.
std::string Gdf(const std::string& name) {
  // The name goes in unescaped, so it must hold no XML markup characters. The tests build the
  // expected text with this same function, so any change here alters both the module and what is
  // compared with it.
  return "<GameDefinitionFile xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">"
         "<GameDefinition gameID=\"{6B1A3F6E-2E4D-4C63-9A55-0B8E5D7A1C03}\"><Name>" +
         name + "</Name></GameDefinition></GameDefinitionFile>";
}

std::string Gif(std::uint16_t width, std::uint16_t height) {
  // Each size goes in low byte first: a width of 64 becomes 0x40 0x00. The last literal needs its
  // s suffix, since as a plain C string it would end at its first zero and add nothing.
  return "GIF89a"s + static_cast<char>(width) + static_cast<char>(width >> 8) +
         static_cast<char>(height) + static_cast<char>(height >> 8) + "\0\0\0"s;
}

// The entry takes its language last, after the bytes, while this helper takes it before them.
pe_writer::ResourceEntry Resource(const char16_t* name, std::uint16_t language, std::string bytes) {
  return {u"DATA", name, std::move(bytes), language};
}
pe_writer::ResourceEntry GdfIn(std::uint16_t language, const std::string& name) {
  return Resource(u"__GDF_XML", language, Gdf(name));
}
pe_writer::ResourceEntry ThumbnailIn(std::uint16_t language, std::string bytes) {
  return Resource(u"__GDF_THUMBNAIL", language, std::move(bytes));
}

// What the Games Explorer is expected to take: the GDF's language and the
// game's name in it, and the thumbnail's language and "FORMAT WxH" (or
// "FORMAT" when its size is unknown), or no thumbnail.
struct Taken {
  std::uint16_t language;
  const char* name;
  // No value means that no thumbnail is expected; the text below is then not read and may be null.
  std::optional<std::uint16_t> thumbnailLanguage;
  const char* thumbnail;
};

std::string Told(const std::optional<GameThumbnail>& thumbnail) {
  if (!thumbnail) return "none";
  std::string text = languages::LanguageName(thumbnail->language) + " " +
                     std::string(images::ImageFormatName(thumbnail->image.format));
  // An image whose size is unknown is told by its format alone, so a PNG start with a width of
  // 0x80000000 gives "PNG" with no numbers after it.
  if (thumbnail->image.sizeKnown) {
    text += " " + std::to_string(thumbnail->image.width) + "x" +
            std::to_string(thumbnail->image.height);
  }
  return text;
}

std::string Told(const Taken& taken) {
  // This must come before the text is used: the case without box art has a null pointer there, and
  // adding that to a string is undefined.
  if (!taken.thumbnailLanguage) return "none";
  return languages::LanguageName(*taken.thumbnailLanguage) + " " + taken.thumbnail;
}

// The module's languages against the machine's: the GDF and the thumbnail
// each taken among their own languages (the user's, its parent, neutral,
// US English, the first), so a thumbnail may come from another language
// than the GDF, or be missing.
TEST(ModuleGdfTest, TakesTheGdfAndTheThumbnailEachInTheMachinesLanguage) {
  // Within a module each GDF has its own game name, and the thumbnails differ in format or size,
  // so the result shows which resource was taken as well as which language was reported.
  const std::vector<pe_writer::ResourceEntry> both = {
      GdfIn(kNeutral, "Lanterns"), GdfIn(kGerman, "Laternen"),
      ThumbnailIn(kNeutral, image_fixture::PngStart(256, 256)),
      ThumbnailIn(kGerman, image_fixture::PngStart(128, 96))};
  const std::vector<pe_writer::ResourceEntry> neutralArt = {
      GdfIn(kNeutral, "Lanterns"), GdfIn(kGerman, "Laternen"),
      ThumbnailIn(kNeutral, image_fixture::PngStart(256, 256))};
  const std::vector<pe_writer::ResourceEntry> germanArt = {
      GdfIn(kNeutral, "Lanterns"), GdfIn(kGerman, "Laternen"), ThumbnailIn(kGerman, Gif(64, 32))};
  const std::vector<pe_writer::ResourceEntry> noArt = {GdfIn(kNeutral, "Lanterns"),
                                                       GdfIn(kGerman, "Laternen")};
  // Only the parent language is here besides neutral. A de-AT machine must find 0x0007 before it
  // falls back to neutral, for the GDF and the thumbnail alike.
  const std::vector<pe_writer::ResourceEntry> parentOnly = {
      GdfIn(kNeutral, "Lanterns"), GdfIn(kGermanParent, "Laternen (de)"),
      ThumbnailIn(kGermanParent, image_fixture::PngStart(1, 2))};
  // The French thumbnail is found by language although its bytes are no image, and it is still
  // expected in the result. The words "not an image" in that case's expectation stand for the
  // format's name, which happens to match the bytes written here.
  const std::vector<pe_writer::ResourceEntry> noNeutral = {
      GdfIn(kFrench, "Lanternes"), GdfIn(kEnglishUs, "Lanterns (US)"),
      ThumbnailIn(kFrench, "not an image"),
      ThumbnailIn(kEnglishUs, image_fixture::PngStart(0x80000000u, 1))};
  const struct {
    const char* what;
    // A reference to one of the vectors above, which live until the test ends; a temporary must
    // not be bound here.
    const std::vector<pe_writer::ResourceEntry>& module;
    const char* machine;
    Taken taken;
  } cases[] = {
      {"English machine: neutral", both, "en-US", {kNeutral, "Lanterns", kNeutral, "PNG 256x256"}},
      {"German machine: German, where the loader takes neutral",
       both,
       "de-DE",
       {kGerman, "Laternen", kGerman, "PNG 128x96"}},
      {"Austrian machine, no de GDF: neutral",
       both,
       "de-AT",
       {kNeutral, "Lanterns", kNeutral, "PNG 256x256"}},
      {"Austrian machine: the parent de",
       parentOnly,
       "de-AT",
       {kGermanParent, "Laternen (de)", kGermanParent, "PNG 1x2"}},
      {"German GDF, neutral box art only",
       neutralArt,
       "de-DE",
       {kGerman, "Laternen", kNeutral, "PNG 256x256"}},
      {"German box art only, German machine",
       germanArt,
       "de-DE",
       {kGerman, "Laternen", kGerman, "GIF 64x32"}},
      {"German box art only, English machine: the only art there is",
       germanArt,
       "en-US",
       {kNeutral, "Lanterns", kGerman, "GIF 64x32"}},
      {"no box art", noArt, "de-DE", {kGerman, "Laternen", std::nullopt, nullptr}},
      {"no neutral, Japanese machine: US English",
       noNeutral,
       "ja-JP",
       {kEnglishUs, "Lanterns (US)", kEnglishUs, "PNG"}},
      {"no neutral, French machine: box art that is no image",
       noNeutral,
       "fr-FR",
       {kFrench, "Lanternes", kFrench, "not an image"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MachineSettings settings;
    // The result is dereferenced unchecked, so each case must use a locale name that the language
    // table knows.
    settings.language = *languages::LocaleNameToLangId(c.machine);
    ScopedTestMachine machine(settings);
    // A failed ASSERT leaves the whole test, so the cases after it do not run; the EXPECT checks
    // below let the loop go on.
    ASSERT_TRUE(gdf_fixture::WriteResourcesAt(kModule, c.module));
    // A new object for each case, so that a thumbnail from the case before cannot pass for one
    // read now.
    ModuleGdf read;
    ASSERT_EQ(ReadModuleGdf(kModule, settings.language, &read), S_OK);
    EXPECT_EQ(languages::LanguageName(read.language), languages::LanguageName(c.taken.language));
    EXPECT_EQ(Utf16ToUtf8(read.name), c.taken.name);
    // The GDF must come back as the exact text written, not merely with the right name parsed out
    // of it.
    EXPECT_EQ(read.gdf, Gdf(c.taken.name));
    EXPECT_EQ(Told(read.thumbnail), Told(c.taken));
  }
}

// Box art alone is no GDF; a GDF taken that is not well formed fails even
// where another language's would do.
TEST(ModuleGdfTest, TheGdfTakenMustBeThere) {
  const struct {
    const char* what;
    std::vector<pe_writer::ResourceEntry> module;
    HRESULT result;
  } cases[] = {
      {"box art only",
       {ThumbnailIn(kNeutral, image_fixture::PngStart(1, 1))},
       HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND)},
      {"the German GDF broken",
       {GdfIn(kNeutral, "Lanterns"), Resource(u"__GDF_XML", kGerman, "<GameDefinitionFile>")},
       HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
  };
  MachineSettings settings;
  // Both cases read as German, which makes the second one choose the broken GDF over the neutral
  // one.
  settings.language = kGerman;
  for (const auto& c : cases) {
    ScopedTestMachine machine(settings);
    ASSERT_TRUE(gdf_fixture::WriteResourcesAt(kModule, c.module)) << c.what;
    ModuleGdf read;
    EXPECT_EQ(ReadModuleGdf(kModule, kGerman, &read), c.result) << c.what;
  }
}

}  // namespace
}  // namespace standin
