/*
 * Checks PeImage and ParseResourceKey against modules built in memory. The parameterized tests
 * share one module with many resources, rebuilt before each test, and compare headers, lookups and
 * name walks with what was put in. The damage tests start from a module with a single resource:
 * Layout reads field offsets from the intact bytes, a change is written over them, and the image
 * is then parsed and queried. That order matters, since a damaged field would send Layout to the
 * wrong place. PeImage views its buffer rather than owning it, so the string must outlive the
 * image and keep its storage.
 */
#include "standin/loader/pe_image.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "standin/loader/certificate_fixture.h"
#include "tools/gdfpack/pack/pe_writer.h"

namespace standin {
namespace {

using pe_writer::BuildResourceModule;
using pe_writer::PeMachine;
using pe_writer::ResourceEntry;
using testing_fixture::AppendCertificateTable;
using testing_fixture::SoundEntry;

// Assembles a little-endian value from the highest byte down, so the result does not depend on the
// host's byte order. There is no bounds check: `at + 3` must lie inside the image.
std::uint32_t Get32(const std::string& image, std::size_t at) {
  std::uint32_t value = 0;
  // The cast to an unsigned byte matters where char is signed: 0xFF would otherwise widen to
  // 0xFFFFFFFF and overwrite the bytes already shifted in.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(image[at + i]);
  return value;
}
// Low byte first: the bytes 0B 02 give 0x020B, the PE32+ magic that Layout tests for.
std::uint16_t Get16(const std::string& image, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(image[at]) |
                                    (static_cast<std::uint8_t>(image[at + 1]) << 8));
}
// Overwrites four bytes in place, low byte first, so 0x1800 is stored as 00 18 00 00. The image
// keeps its size, and offsets taken earlier stay valid.
void Set32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void Set16(std::string& image, std::size_t at, std::uint16_t value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>(value >> 8);
}

// The bytes a lookup found, or a marker for each way it can fail.
std::string Lookup(const PeImage& image, std::string_view bytes, const ResourceKey& type,
                   const ResourceKey& name) {
  // Filled in only on kFound, so no other case may read it. Its offset counts from the start of
  // the parsed buffer, which is why `bytes` must be the same buffer `image` was parsed from.
  ResourceLocation location;
  switch (image.FindResource(type, name, &location)) {
    case ResourceLookup::kFound:
      return std::string(bytes.substr(location.offset, location.size));
    case ResourceLookup::kNoResources:
      return "<no resources>";
    case ResourceLookup::kTypeNotFound:
      return "<type not found>";
    case ResourceLookup::kNameNotFound:
      return "<name not found>";
    case ResourceLookup::kLanguageNotFound:
      return "<language not found>";
  }
  // Reached only if FindResource returns something outside the enumerators above; the odd marker
  // then matches no expected text.
  return "<?>";
}

// Takes the keys as text, so "#7" turns into ID 7 before the lookup. The module is parsed afresh
// on each call, and a failed parse or a refused key gets its own marker, distinct from a resource
// that is not there.
std::string Lookup(std::string_view bytes, std::u16string_view type, std::u16string_view name) {
  PeImage image;
  if (!image.Parse(bytes)) return "<not a PE image>";
  ResourceKey typeKey;
  ResourceKey nameKey;
  if (!ParseResourceKey(type, &typeKey) || !ParseResourceKey(name, &nameKey)) return "<bad key>";
  return Lookup(image, bytes, typeKey, nameKey);
}

// The single resource makes the first entry at each level of the tree the one that leads to it,
// which is what Layout follows. Its content is 21 bytes long, a number LayoutOfTheWriterOutput
// checks.
std::string GdfModule(PeMachine machine = PeMachine::kX64) {
  return BuildResourceModule({{u"DATA", u"__GDF_XML", "<GameDefinitionFile/>"}}, machine);
}

// --- Well-formed modules ---------------------------------------------------

class WriterModuleTest : public testing::TestWithParam<PeMachine> {
 protected:
  // Each group of entries serves a particular check. "__GDF_XML" under two types shows that names
  // are scoped to their type, EMPTY tells a found resource of zero bytes from a missing one, and
  // the LANG names offer different sets of languages to choose from. ID 7 is added before EMPTY,
  // yet the directory lists it after the string names.
  void SetUp() override {
    bytes_ = BuildResourceModule(
        {
            {u"DATA", u"__GDF_XML", "<gdf/>"},
            {u"DATA", u"Other", "other"},
            {u"DATA", 7, "seven"},
            {u"DATA", u"EMPTY", ""},
            {u"TEXT", u"__GDF_XML", "text"},
            {10, 300, "rcdata 300"},
            {u"LANG", u"BOTH", "german", 0x0407},
            {u"LANG", u"BOTH", "neutral", 0x0000},
            {u"LANG", u"US", "german", 0x0407},
            {u"LANG", u"US", "english", 0x0409},
            {u"LANG", u"ONE", "german", 0x0407},
            {u"\u00e9t\u00e9", u"\u00fcber", "latin"},
        },
        GetParam());
  }
  // Parsed images point into this string, so a test that needs other bytes changes a copy.
  std::string bytes_;
};

TEST_P(WriterModuleTest, HeadersMatchTheMachine) {
  PeImage image;
  ASSERT_TRUE(image.Parse(bytes_));
  EXPECT_EQ(image.is64(), GetParam() == PeMachine::kX64);
  EXPECT_EQ(image.machine(), GetParam() == PeMachine::kX64 ? 0x8664 : 0x014C);
  // The writer puts all resources in one section, so the count stays at one however many there
  // are.
  EXPECT_EQ(image.sectionCount(), 1u);
}

// Each row goes through the text overload of Lookup, so it covers key parsing as well as the
// search. A missing type is reported ahead of a missing name: type 10 is stored as a number, so
// "RCDATA" stops at the type although name 300 exists. "#65536" is refused before the directory is
// consulted.
TEST_P(WriterModuleTest, FindsResourcesByStringIdAndHashId) {
  struct Case {
    std::u16string type;
    std::u16string name;
    std::string expected;
  } cases[] = {
      {u"DATA", u"__GDF_XML", "<gdf/>"},
      {u"data", u"__gdf_xml", "<gdf/>"},  // names compare without regard to case
      {u"Data", u"__Gdf_Xml", "<gdf/>"},
      {u"DATA", u"OTHER", "other"},
      {u"DATA", u"other", "other"},
      {u"TEXT", u"__GDF_XML", "text"},  // same name, other type
      {u"DATA", u"#7", "seven"},
      {u"DATA", u"#007", "seven"},
      {u"DATA", u"#7x", "seven"},  // read as Windows reads "#" numbers
      {u"#10", u"#300", "rcdata 300"},
      {u"DATA", u"EMPTY", ""},
      {u"\u00c9T\u00c9", u"\u00dcBER", "latin"},  // Latin-1 letters fold too
      {u"LANG", u"BOTH", "neutral"},              // neutral first
      {u"LANG", u"US", "english"},                // then US English
      {u"LANG", u"ONE", "german"},                // then whatever there is
      {u"DATA", u"7", "<name not found>"},        // without "#" it is a name
      {u"DATA", u"#8", "<name not found>"},
      {u"DATA", u"__GDF_XM", "<name not found>"},
      {u"DATA", u"__GDF_XMLX", "<name not found>"},
      {u"DATA", u"", "<name not found>"},
      {u"TEXT", u"Other", "<name not found>"},
      {u"RCDATA", u"#300", "<type not found>"},
      {u"#11", u"#300", "<type not found>"},
      {u"DATA", u"#65536", "<bad key>"},
  };
  for (const Case& c : cases) {
    // The labels narrow UTF-16 one unit at a time, which is good enough for a failure message; the
    // comparison itself does not use them.
    EXPECT_EQ(Lookup(bytes_, c.type, c.name), c.expected)
        << "type " << std::string(c.type.begin(), c.type.end()) << " name "
        << std::string(c.name.begin(), c.name.end());
  }
}

// Builds the keys directly instead of parsing text, so what decides between number and name is
// `isId`, not how the key is spelled.
TEST_P(WriterModuleTest, NumericKeysMatchIdEntriesOnly) {
  PeImage image;
  ASSERT_TRUE(image.Parse(bytes_));
  EXPECT_EQ(Lookup(image, bytes_, ResourceKey::Id(10), ResourceKey::Id(300)), "rcdata 300");
  EXPECT_EQ(Lookup(image, bytes_, ResourceKey::Text(u"DATA"), ResourceKey::Id(7)), "seven");
  // Zero is an ordinary ID here: with no such entry it must miss, not act as a wildcard or fall
  // back to a string name.
  EXPECT_EQ(Lookup(image, bytes_, ResourceKey::Text(u"DATA"), ResourceKey::Id(0)),
            "<name not found>");
  // "#10" as plain text (not passed through ParseResourceKey) is a name.
  EXPECT_EQ(Lookup(image, bytes_, ResourceKey::Text(u"#10"), ResourceKey::Id(300)),
            "<type not found>");
}

// The section's file data ends exactly at the end of the module, so even a prefix one byte short
// cuts into it and Parse must refuse. The loop stops before the full length, which is the valid
// module.
TEST_P(WriterModuleTest, EveryTruncationIsRejected) {
  for (std::size_t length = 0; length < bytes_.size(); ++length) {
    PeImage image;
    EXPECT_FALSE(image.Parse(std::string_view(bytes_).substr(0, length))) << "length " << length;
  }
}

TEST_P(WriterModuleTest, ResourceAtReadsOnlyDataEntries) {
  PeImage image;
  ASSERT_TRUE(image.Parse(bytes_));
  ResourceLocation found;
  ASSERT_EQ(image.FindResource(ResourceKey::Text(u"DATA"), ResourceKey::Text(u"OTHER"), &found),
            ResourceLookup::kFound);
  ResourceLocation again;
  // The data entry offset alone is enough to get back to the same bytes, without type, name or
  // language.
  ASSERT_TRUE(image.ResourceAt(found.dataEntryOffset, &again));
  EXPECT_EQ(again.offset, found.offset);
  EXPECT_EQ(again.size, found.size);
  EXPECT_FALSE(image.ResourceAt(0, &again));                  // the DOS header
  // A resource data entry takes 16 bytes, and only 8 are left from here.
  EXPECT_FALSE(image.ResourceAt(bytes_.size() - 8, &again));  // runs off the end
  // The largest size_t: adding the 16 bytes of an entry would wrap round to 15 and look like a
  // small offset, so this must fail as well.
  EXPECT_FALSE(image.ResourceAt(static_cast<std::size_t>(-1), &again));
}

TEST_P(WriterModuleTest, ResourceNameAtWalksOneTypesNames) {
  PeImage image;
  ASSERT_TRUE(image.Parse(bytes_));
  // "DATA" holds three string names, then ID 7.
  std::string walked;
  ResourceKey name;
  // Declared outside the loop because the check after it asks again at the index that ended the
  // walk, to prove that it ended with kNameNotFound and not with another failure.
  std::size_t index = 0;
  for (; image.ResourceNameAt(ResourceKey::Text(u"data"), index, &name) == ResourceLookup::kFound;
       ++index) {
    // A string name comes back without its characters, so the walk can record only that it was
    // text; an ID is recorded with its number.
    walked += name.isId ? "#" + std::to_string(name.id) + " " : "text ";
  }
  EXPECT_EQ(walked, "text text text #7 ");
  EXPECT_EQ(image.ResourceNameAt(ResourceKey::Text(u"DATA"), index, &name),
            ResourceLookup::kNameNotFound);
  ASSERT_EQ(image.ResourceNameAt(ResourceKey::Id(10), 0, &name), ResourceLookup::kFound);
  EXPECT_TRUE(name.isId);
  EXPECT_EQ(name.id, 300);
  EXPECT_EQ(image.ResourceNameAt(ResourceKey::Id(10), 1, &name), ResourceLookup::kNameNotFound);
  // An absent type is told apart from a type whose names have run out, even at index 0.
  EXPECT_EQ(image.ResourceNameAt(ResourceKey::Id(11), 0, &name), ResourceLookup::kTypeNotFound);
  // "DAT" is only a prefix of "DATA", and a prefix must not match.
  EXPECT_EQ(image.ResourceNameAt(ResourceKey::Text(u"DAT"), 0, &name),
            ResourceLookup::kTypeNotFound);
}

// A signed module: the signing tool appends the certificate table after the
// sections' data and names it in the security directory by file offset (it
// is never mapped, so it has no RVA).  The resources read as before, and the
// image says where the table is.
TEST_P(WriterModuleTest, ReadsAModuleThatCarriesACertificateTable) {
  PeImage unsigned_image;
  ASSERT_TRUE(unsigned_image.Parse(bytes_));
  EXPECT_EQ(unsigned_image.certificateTableOffset(), 0u);
  EXPECT_EQ(unsigned_image.certificateTableSize(), 0u);
  EXPECT_EQ(unsigned_image.imageDataEnd(), bytes_.size());  // the writer adds nothing after

  // A copy, because `unsigned_image` still views `bytes_` and the fixture appends to the string it
  // is given.
  std::string signed_bytes = bytes_;
  const std::size_t table =
      AppendCertificateTable(signed_bytes, {SoundEntry(1501), SoundEntry(300)});
  PeImage image;
  ASSERT_TRUE(image.Parse(signed_bytes));
  EXPECT_EQ(image.certificateTableOffset(), table);
  // The table runs to the very end of the file, so its size is whatever was added from its offset
  // on.
  EXPECT_EQ(image.certificateTableSize(), signed_bytes.size() - table);
  // Unchanged from the unsigned module: the appended table does not count as image data.
  EXPECT_EQ(image.imageDataEnd(), bytes_.size());
  EXPECT_EQ(image.sectionCount(), 1u);
  // Only the first row spells out its tuple type; that fixes the element type for the braced rows
  // after it.
  for (const auto& [type, name, expected] : {
           std::tuple<std::u16string, std::u16string, std::string>{u"DATA", u"__GDF_XML", "<gdf/>"},
           {u"DATA", u"#7", "seven"},
           {u"#10", u"#300", "rcdata 300"},
           {u"LANG", u"US", "english"},
       }) {
    EXPECT_EQ(Lookup(signed_bytes, type, name), expected);
  }
}

// Runs every WriterModuleTest once as PE32+ and once as PE32, whose optional headers differ in
// size and field offsets.
INSTANTIATE_TEST_SUITE_P(Machines, WriterModuleTest,
                         testing::Values(PeMachine::kX64, PeMachine::kX86));

// Rows with `ok` false are numbers outside 0..65535, including one too large for 32 bits; "-0"
// passes because its value is still 0. For a row that is not an ID, the `id` column is not
// compared. "a#1" stays a name, since "#" counts only as the first character.
TEST(ParseResourceKeyTest, ReadsHashNumbersAsFindResourceWDoes) {
  struct Case {
    std::u16string text;
    bool ok;
    bool isId;
    WORD id;
  } cases[] = {
      {u"#123", true, true, 123}, {u"#0", true, true, 0},
      {u"#", true, true, 0},      {u"#x", true, true, 0},
      {u"# 12", true, true, 12},  {u"#+12", true, true, 12},
      {u"#12ab", true, true, 12}, {u"#65535", true, true, 65535},
      {u"#-0", true, true, 0},    {u"#65536", false, false, 0},
      {u"#-1", false, false, 0},  {u"#99999999999", false, false, 0},
      {u"123", true, false, 0},   {u"DATA", true, false, 0},
      {u"", true, false, 0},      {u"a#1", true, false, 0},
  };
  for (const Case& c : cases) {
    ResourceKey key;
    const std::string label(c.text.begin(), c.text.end());
    // Stops the test on a mismatch, since the key's fields mean nothing to compare if parsing went
    // the other way.
    ASSERT_EQ(ParseResourceKey(c.text, &key), c.ok) << label;
    if (!c.ok) continue;
    EXPECT_EQ(key.isId, c.isId) << label;
    if (c.isId) {
      EXPECT_EQ(key.id, c.id) << label;
    } else {
      EXPECT_EQ(key.text, c.text) << label;
    }
  }
}

// --- Damaged images --------------------------------------------------------

// Field offsets of a module made by the writer, read from its own headers.
struct Layout {
  // Follows the headers and then the first entry at each level of the resource tree. Each offset
  // builds on earlier ones, so the assignments must keep their order. Nothing is bounds-checked:
  // the image must be intact writer output.
  explicit Layout(const std::string& image) {
    pe = Get32(image, 0x3C);
    // Skips the 4-byte signature and the 20-byte file header.
    optional = pe + 24;
    optionalSize = Get16(image, pe + 20);
    // The data directories start 112 bytes into a PE32+ optional header and 96 bytes into a PE32
    // one.
    directories = optional + (Get16(image, optional) == 0x20B ? 112 : 96);
    section = optional + optionalSize;
    // Reads the section's file offset; the tree is taken to start with the section's first byte,
    // and offsets inside it count from there.
    tree = Get32(image, section + 20);
    // A directory has a 16-byte header, so its first entry comes right after it. The same step is
    // used for the name and language levels.
    typeEntry = tree + 16;
    // The top bit of an entry's second field marks a subdirectory and is masked off to leave the
    // offset: 0x80000018 would mean 0x18 bytes into the tree.
    typeDir = tree + (Get32(image, typeEntry + 4) & 0x7FFFFFFF);
    nameEntry = typeDir + 16;
    nameDir = tree + (Get32(image, nameEntry + 4) & 0x7FFFFFFF);
    languageEntry = nameDir + 16;
    // No mask here: a language entry is a leaf, so its top bit is already clear.
    dataEntry = tree + Get32(image, languageEntry + 4);
  }
  // All are file offsets except `optionalSize`, which is a length in bytes.
  std::size_t pe, optional, optionalSize, directories, section;
  std::size_t tree, typeEntry, typeDir, nameEntry, nameDir, languageEntry, dataEntry;
};

TEST(PeImageDamageTest, LayoutOfTheWriterOutput) {
  // The damage table below relies on these reads finding the right fields.
  const std::string image = GdfModule();
  const Layout at(image);
  // The explicit length keeps the two zero bytes, at which a plain literal would end.
  EXPECT_EQ(image.substr(at.pe, 4), std::string("PE\0\0", 4));
  EXPECT_EQ(image.substr(at.section, 5), ".rsrc");
  // A directory counts its named entries at +12 and its ID entries at +14; languages are IDs,
  // hence +14 for the last of the three.
  EXPECT_EQ(Get16(image, at.tree + 12), 1);        // one named type
  EXPECT_EQ(Get16(image, at.typeDir + 12), 1);     // one named name
  EXPECT_EQ(Get16(image, at.nameDir + 14), 1);     // one language
  EXPECT_EQ(Get32(image, at.dataEntry + 4), 21u);  // the size of the GDF
}

TEST(PeImageDamageTest, ResourceNameAtRejectsAnUnreadableNameDirectory) {
  std::string image = GdfModule();
  const Layout at(image);
  ResourceKey name;
  PeImage intact;
  ASSERT_TRUE(intact.Parse(image));
  ASSERT_EQ(intact.ResourceNameAt(ResourceKey::Text(u"DATA"), 0, &name), ResourceLookup::kFound);
  EXPECT_FALSE(name.isId);

  // More names than the section holds entries for.
  Set16(image, at.typeDir + 12, 0xFFFF);
  // Parse still succeeds, as it does not judge the resource tree. The count of 65535 entries at 8
  // bytes each would need 524,280 bytes, far more than the section has, so the whole directory is
  // refused even though entry 0 itself is untouched.
  PeImage damaged;
  ASSERT_TRUE(damaged.Parse(image));
  EXPECT_EQ(damaged.ResourceNameAt(ResourceKey::Text(u"DATA"), 0, &name),
            ResourceLookup::kNoResources);
}

// Joins a failed Parse and the results of FindResource in one scale, so that each damage row needs
// a single expected value.
enum class Outcome { kNotPe, kNoResources, kTypeNotFound, kNameNotFound, kFound };

struct Damage {
  const char* what;
  // Receives the offsets measured before the change; the lambdas capture nothing, which lets them
  // convert to this plain pointer.
  void (*apply)(std::string& image, const Layout& at);
  Outcome outcome;
};

// Rows expecting kNotPe must be stopped by Parse; the others must parse and show their effect in
// FindResource. An optional header size of 100 is below the 112 bytes PE32+ needs, and in PE32
// leaves 4 bytes after the first 96, less than one directory. The size 112 + 8 * 4 = 144 has room
// for 4 directories in PE32+ and 6 in PE32.
const Damage kDamage[] = {
    {"no MZ", [](std::string& i, const Layout&) { i[0] = 'X'; }, Outcome::kNotPe},
    {"e_lfanew past the end",
     [](std::string& i, const Layout&) { Set32(i, 0x3C, static_cast<std::uint32_t>(i.size())); },
     Outcome::kNotPe},
    {"e_lfanew leaves no room for the file header",
     [](std::string& i, const Layout&) {
       // Leaves 20 bytes, while the signature and file header together need 24.
       Set32(i, 0x3C, static_cast<std::uint32_t>(i.size() - 20));
     },
     Outcome::kNotPe},
    {"e_lfanew wraps around", [](std::string& i, const Layout&) { Set32(i, 0x3C, 0xFFFFFFFCu); },
     Outcome::kNotPe},
    {"no PE signature", [](std::string& i, const Layout& at) { i[at.pe + 2] = 'X'; },
     Outcome::kNotPe},
    {"ROM image magic", [](std::string& i, const Layout& at) { Set16(i, at.optional, 0x107); },
     Outcome::kNotPe},
    {"optional header too small for its magic",
     [](std::string& i, const Layout& at) { Set16(i, at.pe + 20, 100); }, Outcome::kNotPe},
    {"optional header past the end",
     [](std::string& i, const Layout& at) { Set16(i, at.pe + 20, 0xFFFF); }, Outcome::kNotPe},
    {"more data directories than the header holds",
     [](std::string& i, const Layout& at) { Set16(i, at.pe + 20, 112 + 8 * 4); }, Outcome::kNotPe},
    {"section table past the end",
     [](std::string& i, const Layout& at) { Set16(i, at.pe + 6, 90); }, Outcome::kNotPe},
    {"too many sections", [](std::string& i, const Layout& at) { Set16(i, at.pe + 6, 0xFFFF); },
     Outcome::kNotPe},
    {"section alignment not a power of two",
     [](std::string& i, const Layout& at) { Set32(i, at.optional + 32, 0x1800); }, Outcome::kNotPe},
    {"section data past the end",
     [](std::string& i, const Layout& at) { Set32(i, at.section + 16, 0x400); }, Outcome::kNotPe},
    {"section data offset wraps around",
     [](std::string& i, const Layout& at) { Set32(i, at.section + 20, 0xFFFFFF00u); },
     Outcome::kNotPe},
    {"section data size wraps around",
     [](std::string& i, const Layout& at) { Set32(i, at.section + 16, 0xFFFFFF00u); },
     Outcome::kNotPe},
    {"section address wraps around",
     [](std::string& i, const Layout& at) { Set32(i, at.section + 12, 0xFFFFFF00u); },
     Outcome::kNotPe},
    {"two data directories only",
     [](std::string& i, const Layout& at) { Set32(i, at.directories - 4, 2); },
     Outcome::kNoResources},
    {"resource directory at RVA 0",
     [](std::string& i, const Layout& at) { Set32(i, at.directories + 16, 0); },
     Outcome::kNoResources},
    {"resource directory outside every section",
     [](std::string& i, const Layout& at) { Set32(i, at.directories + 16, 0x50000); },
     Outcome::kNoResources},
    {"resource directory in the last bytes of its section",
     [](std::string& i, const Layout& at) {
       // Takes 0x1000 as the section's RVA and leaves 8 bytes before its end, half of a directory
       // header.
       Set32(i, at.directories + 16, 0x1000 + Get32(i, at.section + 16) - 8);
     },
     Outcome::kNoResources},
    {"root entry counts run off the section",
     [](std::string& i, const Layout& at) { Set16(i, at.tree + 14, 0xFFFF); },
     Outcome::kNoResources},
    {"type entry loops to the root",
     [](std::string& i, const Layout& at) { Set32(i, at.typeEntry + 4, 0x80000000u); },
     Outcome::kNoResources},
    {"name entry loops to its type directory",
     [](std::string& i, const Layout& at) {
       // The type directory is then read where the language directory belongs, and its entry leads
       // to a subdirectory where a data entry is due.
       Set32(i, at.nameEntry + 4, 0x80000000u | static_cast<std::uint32_t>(at.typeDir - at.tree));
     },
     Outcome::kNoResources},
    {"language entry loops to the root",
     [](std::string& i, const Layout& at) { Set32(i, at.languageEntry + 4, 0x80000000u); },
     Outcome::kNoResources},
    {"type entry is a leaf",
     [](std::string& i, const Layout& at) {
       // With the top bit clear the root entry is a leaf, so there is no name directory to descend
       // into.
       Set32(i, at.typeEntry + 4, static_cast<std::uint32_t>(at.dataEntry - at.tree));
     },
     Outcome::kNoResources},
    {"subdirectory past the section",
     [](std::string& i, const Layout& at) { Set32(i, at.typeEntry + 4, 0xFFFFFFF0u); },
     Outcome::kNoResources},
    {"type name past the section",
     [](std::string& i, const Layout& at) { Set32(i, at.typeEntry, 0xFFFFFFFFu); },
     Outcome::kTypeNotFound},
    {"type name length runs off the section",
     [](std::string& i, const Layout& at) {
       // A name string starts with its 16-bit length, and 65535 characters would take 131,070
       // bytes. An unreadable name just matches nothing, so the result is a missing type rather
       // than an unreadable directory.
       Set16(i, at.tree + (Get32(i, at.typeEntry) & 0x7FFFFFFF), 0xFFFF);
     },
     Outcome::kTypeNotFound},
    {"named entry without its string bit",
     [](std::string& i, const Layout& at) {
       // Without the top bit the field is a number instead of a name's offset, though the entry is
       // still counted among the named ones; a text key must not match it.
       Set32(i, at.typeEntry, Get32(i, at.typeEntry) & 0x7FFFFFFF);
     },
     Outcome::kTypeNotFound},
    {"resource bytes outside every section",
     [](std::string& i, const Layout& at) { Set32(i, at.dataEntry, 0x40000); },
     Outcome::kNoResources},
    {"resource size runs off the section",
     [](std::string& i, const Layout& at) { Set32(i, at.dataEntry + 4, 0x1000); },
     Outcome::kNoResources},
    {"resource size wraps around",
     [](std::string& i, const Layout& at) { Set32(i, at.dataEntry + 4, 0xFFFFFFFFu); },
     Outcome::kNoResources},
    // The loader never reads the certificate table (Windows' does not either,
    // for a module loaded as data): a wrong one keeps nothing from loading.
    {"odd but harmless: certificate table past the end of the file",
     [](std::string& i, const Layout& at) {
       // Directory 4, at 8 bytes each, is the certificate table: file offset first, then size. In
       // 32 bits 0xFFFFFFF8 + 0x100 wraps to 0xF8, and the resource must still be found.
       Set32(i, at.directories + 4 * 8, 0xFFFFFFF8u);
       Set32(i, at.directories + 4 * 8 + 4, 0x100);
     },
     Outcome::kFound},
    {"odd but harmless: certificate table inside the section",
     [](std::string& i, const Layout& at) {
       Set32(i, at.directories + 4 * 8, static_cast<std::uint32_t>(at.tree));
       Set32(i, at.directories + 4 * 8 + 4, 16);
     },
     Outcome::kFound},
    {"odd but harmless: data directory count beyond 16",
     [](std::string& i, const Layout& at) { Set32(i, at.directories - 4, 0xFFFFFFFFu); },
     Outcome::kFound},
};

// Each row gets a fresh module for each machine, so damage never adds up across rows.
TEST(PeImageDamageTest, DamagedImagesFailCleanly) {
  for (PeMachine machine : {PeMachine::kX64, PeMachine::kX86}) {
    for (const Damage& damage : kDamage) {
      std::string image = GdfModule(machine);
      const Layout at(image);
      damage.apply(image, at);
      PeImage pe;
      // Stands as the result when Parse returns false, since the switch is then skipped.
      Outcome outcome = Outcome::kNotPe;
      if (pe.Parse(image)) {
        ResourceLocation location;
        switch (pe.FindResource(ResourceKey::Text(u"DATA"), ResourceKey::Text(u"__GDF_XML"),
                                &location)) {
          case ResourceLookup::kFound:
            outcome = Outcome::kFound;
            break;
          case ResourceLookup::kNoResources:
            outcome = Outcome::kNoResources;
            break;
          case ResourceLookup::kTypeNotFound:
            outcome = Outcome::kTypeNotFound;
            break;
          case ResourceLookup::kNameNotFound:
          case ResourceLookup::kLanguageNotFound:
            outcome = Outcome::kNameNotFound;
            break;
        }
      }
      // Does not stop at a mismatch, so one run reports every row that differs, with its machine.
      EXPECT_EQ(outcome, damage.outcome)
          << damage.what << (machine == PeMachine::kX86 ? " (x86)" : "");
    }
  }
}

}  // namespace
}  // namespace standin
