/*
 * Builds modules in memory and reads them back in two ways: at raw offsets, through the small
 * helpers below, and through standin::PeImage, which looks resources up by type and name. The raw
 * reads pin down directory order and header sizes; the lookups show that the stored offsets lead
 * to the right bytes. Further tests compare whole modules with recorded fingerprints and check
 * which entries are refused.
 */
#include "tools/gdfpack/pack/pe_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/loader/pe_image.h"

namespace pe_writer {
namespace {

// Reads little-endian, from the highest byte down. The cast to an unsigned byte matters where char
// is signed: 0x80 would otherwise widen to 0xFFFFFF80 and overwrite the bytes above it.
std::uint32_t Get32(const std::string& image, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(image[at + i]);
  return value;
}
std::uint16_t Get16(const std::string& image, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(image[at]) |
                                    (static_cast<std::uint8_t>(image[at + 1]) << 8));
}

// The keys of one resource directory, in the order they are stored:
// strings as text, IDs as "#N".
std::vector<std::u16string> DirectoryKeys(const std::string& image, std::size_t tree,
                                          std::size_t directory) {
  std::vector<std::u16string> keys;
  // The table's last two fields count its named and its ID entries; the entries themselves start
  // at 16, 8 bytes each, with the key in the first 4.
  const std::size_t count = Get16(image, directory + 12) + Get16(image, directory + 14);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t name = Get32(image, directory + 16 + 8 * i);
    // The high bit marks a string key. Its offset counts from the start of the tree, not from this
    // directory, and leads to a 16-bit length followed by that many UTF-16 units.
    if (name & 0x80000000u) {
      const std::size_t at = tree + (name & 0x7FFFFFFF);
      std::u16string text;
      for (std::size_t k = 0; k < Get16(image, at); ++k) {
        text += static_cast<char16_t>(Get16(image, at + 2 + 2 * k));
      }
      keys.push_back(text);
    } else {
      const std::string number = "#" + std::to_string(name);
      keys.emplace_back(number.begin(), number.end());
    }
  }
  return keys;
}

TEST(PeWriterTest, DirectoriesAreOrderedAsWindowsSearchesThem) {
  // Named entries first, by their upper-case text; then IDs in order.
  const std::string image = BuildResourceModule({
      {u"zeta", 1, "a"},
      {12, 1, "b"},
      {u"A_", 1, "c"},
      {u"ab", 1, "d"},
      {3, 1, "e"},
      {u"A", 1, "f"},
      {u"A", 40, "g"},
      {u"A", u"y", "h"},
      {u"A", 2, "i"},
      {u"A", u"X", "j"},
  });
  // The headers fill the first 0x200 bytes, so the section, and with it the root directory, starts
  // here in the file.
  const std::size_t tree = 0x200;
  // AB comes before A_ only because the sort sees upper case: 'B' is 0x42 and '_' is 0x5F, but 'b'
  // would be 0x62. IDs sort as numbers, so 3 precedes 12.
  EXPECT_EQ(DirectoryKeys(image, tree, tree),
            (std::vector<std::u16string>{u"A", u"AB", u"A_", u"ZETA", u"#3", u"#12"}));
  // The first type's name directory.
  const std::size_t names = tree + (Get32(image, tree + 16 + 4) & 0x7FFFFFFF);
  EXPECT_EQ(DirectoryKeys(image, tree, names),
            (std::vector<std::u16string>{u"X", u"Y", u"#1", u"#2", u"#40"}));
}

// With 0x1001 bytes of data the tree takes 120 bytes and the data 0x1008, so the virtual size is
// 0x1080, the raw size 0x1200, the file 0x1400 and SizeOfImage 0x3000.
TEST(PeWriterTest, ImageSizesFollowTheAlignments) {
  for (PeMachine machine : {PeMachine::kX64, PeMachine::kX86}) {
    for (std::size_t size : {1u, 0x200u, 0x1001u, 70000u}) {
      const std::string data(size, 'x');
      const std::string image = BuildResourceModule({{u"DATA", u"__GDF_XML", data}}, machine);
      // 0x3C holds the PE header's offset; the 4-byte signature and the 20-byte file header come
      // before the optional header.
      const std::size_t optional = Get32(image, 0x3C) + 24;
      // The file header's sizeOfOptionalHeader lies 4 bytes before its end; reading it finds the
      // section header in both PE32 and PE32+.
      const std::size_t section = optional + Get16(image, optional - 4);
      const std::uint32_t virtualSize = Get32(image, section + 8);
      EXPECT_EQ(image.size() % 0x200, 0u);
      EXPECT_EQ(Get32(image, section + 16) + 0x200u, image.size());  // raw data
      EXPECT_EQ(Get32(image, optional + 56),
                0x1000 + ((virtualSize + 0xFFF) & ~0xFFFu));  // SizeOfImage
      EXPECT_EQ(Get32(image, optional + 60), 0x200u);         // SizeOfHeaders
      EXPECT_GE(virtualSize, size);

      standin::PeImage pe;
      ASSERT_TRUE(pe.Parse(image));
      standin::ResourceLocation found;
      ASSERT_EQ(pe.FindResource(standin::ResourceKey::Text(u"DATA"),
                                standin::ResourceKey::Text(u"__GDF_XML"), &found),
                standin::ResourceLookup::kFound);
      EXPECT_EQ(image.substr(found.offset, found.size), data);
    }
  }
}

TEST(PeWriterTest, EmptyResourcesAndModulesAreWellFormed) {
  standin::PeImage pe;
  // With no entries the section is just the root's 16-byte table with both counts zero, so a
  // lookup already ends at the type.
  const std::string none = BuildResourceModule({});
  ASSERT_TRUE(pe.Parse(none));
  standin::ResourceLocation found;
  EXPECT_EQ(pe.FindResource(standin::ResourceKey::Id(1), standin::ResourceKey::Id(1), &found),
            standin::ResourceLookup::kTypeNotFound);

  // An empty resource last in the section still lies inside it.
  const std::string empty = BuildResourceModule({{u"DATA", u"A", "12345678"}, {u"DATA", u"B", ""}});
  ASSERT_TRUE(pe.Parse(empty));
  ASSERT_EQ(pe.FindResource(standin::ResourceKey::Text(u"DATA"), standin::ResourceKey::Text(u"B"),
                            &found),
            standin::ResourceLookup::kFound);
  // The builder reserves 8 bytes for B although its size is 0: it starts at 168 in a section of
  // 176 bytes, which is 680 in the file.
  EXPECT_EQ(found.size, 0u);
  EXPECT_LT(found.offset, empty.size());
}

// FNV-1a, 64 bits: a short fingerprint of a whole module.
std::uint64_t Fingerprint(const std::string& bytes) {
  // The hash starts from this basis and wraps modulo 2^64; the loop takes unsigned bytes so that
  // values from 0x80 up are not sign-extended into the XOR.
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// The packer's output is reproducible, and a module an author packed once
// stays the module gdfpack makes of the same GDF: these are the bytes it
// has always written, every header field and the resource tree with them.
TEST(PeWriterTest, ModulesStayByteForByteWhatTheyWere) {
  const std::vector<ResourceEntry> gdf = {{u"DATA", u"__GDF_XML", "<GameDefinitionFile/>"}};
  // Mixes string and ID types and names, an empty resource, one longer than 16 bits can count, and
  // one name in two languages given in descending order. The section comes to 70560 bytes, padded
  // to 70656; with 512 bytes of headers that makes 71168.
  const std::vector<ResourceEntry> mixed = {
      {u"zeta", 1, "a"},       {12, 1, "b"}, {u"A_", 1, "c"},
      {u"ab", u"name", "d"},   {3, 1, ""},   {u"A", 40, std::string(70000, 'g'), 0x0409},
      {u"A", 40, "h", 0x0407},
  };
  // The entries are held by reference, so both vectors must outlive the cases.
  struct Case {
    const char* what;
    const std::vector<ResourceEntry>& entries;
    PeMachine machine;
    std::size_t size;
    std::uint64_t fingerprint;
  } cases[] = {
      {"a GDF, x64", gdf, PeMachine::kX64, 1024, 0xB567123601BBE785ull},
      {"a GDF, x86", gdf, PeMachine::kX86, 1024, 0x5817703BA6BA1835ull},
      {"types, names and languages, x64", mixed, PeMachine::kX64, 71168, 0x3217FDD614FED6BFull},
      {"types, names and languages, x86", mixed, PeMachine::kX86, 71168, 0xA3990B346740081Aull},
  };
  for (const Case& c : cases) {
    const std::string image = BuildResourceModule(c.entries, c.machine);
    EXPECT_EQ(image.size(), c.size) << c.what;
    // Any deliberate change to a header value or to the layout needs new fingerprints here, as the
    // hash covers the whole file, checksum field included.
    EXPECT_EQ(Fingerprint(image), c.fingerprint) << c.what;
  }
}

TEST(PeWriterTest, RefusesEntriesWindowsCouldNotTellApart) {
  // Both entries fold to DATA and X and share the default language, so the second finds its place
  // in the language table taken.
  EXPECT_THROW(BuildResourceModule({{u"DATA", u"X", "1"}, {u"data", u"x", "2"}}),
               std::invalid_argument);
  EXPECT_THROW(BuildResourceModule({{u"DATA", u"", "1"}}), std::invalid_argument);
  EXPECT_THROW(BuildResourceModule({{u"", 1, "1"}}), std::invalid_argument);
  // The same name in two languages is two resources.
  EXPECT_NO_THROW(
      BuildResourceModule({{u"DATA", u"X", "1", 0x0409}, {u"DATA", u"X", "2", 0x0407}}));
}

}  // namespace
}  // namespace pe_writer
