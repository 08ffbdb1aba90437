/*
 * Builds GdfBinary values in memory and checks what GdfBinaryResources makes of them: the type,
 * name, language and order of the resources, or the message when it refuses. Small builders supply
 * the input bytes. Listing flattens the entries into one line of text, so a single comparison
 * covers their keys and their order, while a few entries' bytes are compared separately by index.
 * The refusals sit in a table that pairs each bad binary with a part of the message it must give.
 */
#include "tools/gdfpack/pack/gdf_binary.h"
#include "tests/testing/image_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gdfpack {
namespace {

// Low byte first. The braces build a string of exactly two chars, so Le16(0) is two NUL bytes and
// not an empty string.
std::string Le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// An icon file with one 16x16 image of four bytes.
std::string Ico() {
  // The length 4 is given explicitly because the literal holds NULs. The image offset is 22, as a
  // 6-byte header and one 16-byte directory entry come before "abcd".
  return Le16(0) + Le16(1) + Le16(1) + std::string("\x10\x10\0\0", 4) + Le16(1) + Le16(32) +
         Le32(4) + Le32(22) + "abcd";
}

constexpr char kGame[] = "{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}";

LanguageGdf Gdf(std::uint16_t language, const std::string& name,
                const std::string& gameId = kGame) {
  // An empty gameId stands for a GDF without a gameID. The name is appended to the bytes so that
  // two GDFs' contents differ and a swapped entry shows up.
  return {language, {name, "<GameDefinitionFile/>" + name}, !gameId.empty(), gameId};
}

LanguageThumbnail Thumbnail(std::uint16_t language, const std::string& name,
                            const std::string& bytes = image_fixture::PngStart(256, 256)) {
  return {language, {name, bytes}};
}

// Writes each entry as type/name/language and a space, in the order given, with IDs in decimal:
// 0x0407 appears as 1031. Text is narrowed character by character, which suits the ASCII names
// used here.
std::string Listing(const std::vector<pe_writer::ResourceEntry>& entries) {
  std::string text;
  for (const pe_writer::ResourceEntry& entry : entries) {
    text += entry.type.isId ? std::to_string(entry.type.id)
                            : std::string(entry.type.text.begin(), entry.type.text.end());
    text += "/";
    text += entry.name.isId ? std::to_string(entry.name.id)
                            : std::string(entry.name.text.begin(), entry.name.text.end());
    text += "/" + std::to_string(entry.language) + " ";
  }
  return text;
}

TEST(GdfBinary, HoldsEachLanguageItsThumbnailAndOneNeutralIcon) {
  GdfBinary binary;
  binary.gdfs = {Gdf(0, "game.xml"), Gdf(0x0407, "game_de.xml")};
  // The same GUID in another letter case names the same game.
  binary.gdfs[1].gameId = "{f7f1ed05-9f6d-47a2-aaae-29d317c6f066}";
  // The thumbnails come in the opposite order to their GDFs, so the expected listing shows that
  // the given order is kept.
  binary.thumbnails = {Thumbnail(0x0407, "de.png"), Thumbnail(0, "box.png", "GIF89a\x01\0\x01\0")};
  binary.hasIcon = true;
  binary.icon = {"game.ico", Ico()};
  std::vector<pe_writer::ResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(GdfBinaryResources(binary, &entries, &error)) << error;
  // The icon's image (type 3, ID 1) comes before the group (type 14) that refers to it.
  EXPECT_EQ(Listing(entries),
            "DATA/__GDF_XML/0 DATA/__GDF_XML/1031 DATA/__GDF_THUMBNAIL/1031 "
            "DATA/__GDF_THUMBNAIL/0 3/1/0 14/__ICON_ICO/0 ");
  EXPECT_EQ(entries[1].bytes, "<GameDefinitionFile/>game_de.xml");
  EXPECT_EQ(entries[2].bytes, image_fixture::PngStart(256, 256));  // stored as given
  EXPECT_EQ(entries[4].bytes, "abcd");
}

TEST(GdfBinary, NeedsNoNeutralGdf) {
  GdfBinary binary;
  // Neither language is 0. As 0x0409 is given before 0x0407, expecting 1033 before 1031 also rules
  // out sorting by language.
  binary.gdfs = {Gdf(0x0409, "en.xml"), Gdf(0x0407, "de.xml")};
  binary.thumbnails = {Thumbnail(0x0409, "en.png")};
  std::vector<pe_writer::ResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(GdfBinaryResources(binary, &entries, &error)) << error;
  EXPECT_EQ(Listing(entries), "DATA/__GDF_XML/1033 DATA/__GDF_XML/1031 DATA/__GDF_THUMBNAIL/1033 ");
}

struct Refusal {
  const char* what;
  GdfBinary binary;
  const char* message;  // a part of the message
};

TEST(GdfBinary, RefusesWithTheFileAndTheReason) {
  // sameGameRequired keeps its default of true here, which the gameID cases depend on.
  auto with = [](std::vector<LanguageGdf> gdfs, std::vector<LanguageThumbnail> thumbnails = {}) {
    GdfBinary binary;
    binary.gdfs = std::move(gdfs);
    binary.thumbnails = std::move(thumbnails);
    return binary;
  };
  GdfBinary badIcon = with({Gdf(0, "game.xml")});
  badIcon.hasIcon = true;
  // Type 2 in the header marks a cursor. The bytes stop after the count; ReadIconFile checks the
  // type before it looks for the directory.
  badIcon.icon = {"game.cur", Le16(0) + Le16(2) + Le16(1)};
  const Refusal refusals[] = {
      {"no GDF", with({}), "no GDF"},
      {"a language twice", with({Gdf(0x0407, "a.xml"), Gdf(0x0407, "b.xml")}),
       "'b.xml': the de-DE GDF is given twice"},
      {"the neutral twice", with({Gdf(0, "a.xml"), Gdf(0, "b.xml")}),
       "'b.xml': the neutral GDF is given twice"},
      {"gameIDs differ",
       with({Gdf(0, "a.xml"), Gdf(0x0407, "b.xml", "{00000000-0000-0000-0000-000000000001}")}),
       "'b.xml' (de-DE) has gameID {00000000-0000-0000-0000-000000000001}, but 'a.xml' (neutral) "
       "has gameID {F7F1ED05"},
      {"a gameID missing", with({Gdf(0, "a.xml"), Gdf(0x0407, "b.xml", "")}),
       "'b.xml' (de-DE) has no gameID"},
      {"text gameIDs differ in case", with({Gdf(0, "a.xml", "game"), Gdf(0x0407, "b.xml", "GAME")}),
       "has gameID GAME"},
      {"a thumbnail without its GDF", with({Gdf(0, "a.xml")}, {Thumbnail(0x040C, "fr.png")}),
       "'fr.png': a thumbnail for the fr-FR GDF, which is not packed"},
      {"a thumbnail twice", with({Gdf(0, "a.xml")}, {Thumbnail(0, "a.png"), Thumbnail(0, "b.png")}),
       "'b.png': a thumbnail for the neutral GDF is given twice"},
      {"no image", with({Gdf(0, "a.xml")}, {Thumbnail(0, "box.webp", "RIFF\0\0\0\0WEBPVP8 ")}),
       "'box.webp' is not an image in a format the Games Explorer reads"},
      {"an empty image", with({Gdf(0, "a.xml")}, {Thumbnail(0, "box.png", "")}),
       "'box.png' is not an image"},
      {"a cursor for an icon", badIcon, "game.cur"},
  };
  for (const Refusal& refusal : refusals) {
    // Fresh for each case, so a message left by one refusal cannot satisfy the next.
    std::vector<pe_writer::ResourceEntry> entries;
    std::string error;
    EXPECT_FALSE(GdfBinaryResources(refusal.binary, &entries, &error)) << refusal.what;
    EXPECT_NE(error.find(refusal.message), std::string::npos) << refusal.what << ": " << error;
  }
}

}  // namespace
}  // namespace gdfpack
