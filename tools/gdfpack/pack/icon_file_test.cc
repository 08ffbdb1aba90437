/*
 * Checks ReadIconFile in three ways: against a group directory written out by hand, against
 * malformed files, and against the output of windres. Ico and Dib build icon files in memory, and
 * MadeIcon combines them into the sample that the hand-written, truncation and windres tests
 * share. For the windres comparison, Windres compiles a script and ReadRes parses the resulting
 * .res file into a map. The test builds the same kind of map from ReadIconFile's results, so the
 * two can be compared key by key.
 */
#include "tools/gdfpack/pack/icon_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>  // mkdtemp

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace gdfpack {
namespace {

using namespace std::string_literals;

std::string Le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A file that cannot be opened gives an empty string rather than an error, so a missing input
// shows up only in the checks that follow.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fields go into the directory as they stand, apart from the image's size and offset, which
// Ico works out. That lets a test state values that disagree with the image.
struct Entry {
  std::uint8_t width, height, colors, reserved;
  std::uint16_t planes, bits;
  std::string image;
};

// An .ico file: the directory, then the images in order.
std::string Ico(const std::vector<Entry>& entries) {
  std::string head = Le16(0) + Le16(1) + Le16(static_cast<std::uint32_t>(entries.size()));
  std::string body;
  // Images start after the 6-byte header and 16 bytes per entry. body.size() is read before the
  // image is appended, so it is that image's distance from start.
  const std::size_t start = 6 + 16 * entries.size();
  for (const Entry& e : entries) {
    head += std::string{static_cast<char>(e.width), static_cast<char>(e.height),
                        static_cast<char>(e.colors), static_cast<char>(e.reserved)};
    head += Le16(e.planes) + Le16(e.bits) + Le32(static_cast<std::uint32_t>(e.image.size())) +
            Le32(static_cast<std::uint32_t>(start + body.size()));
    body += e.image;
  }
  return head + body;
}

// A BITMAPINFOHEADER image: colour bits and the AND mask, all zero.
std::string Dib(int size, int bits) {
  // Rows are padded to 4 bytes. For size 16 at 32 bits, row is 64 and mask 4, so the image is 40 +
  // 68 * 16 = 1128 bytes, the size the group test expects. The header's height is doubled because
  // it counts the mask's rows too.
  const int row = (size * bits + 31) / 32 * 4, mask = (size + 31) / 32 * 4;
  return Le32(40) + Le32(size) + Le32(2 * size) + Le16(1) + Le16(bits) + std::string(24, '\0') +
         std::string((row + mask) * size, '\x5A');
}

// A small icon with what the directory may say: a 256x256 PNG image (width
// and height 0), and entries whose planes and bit count are 0 or odd.
std::string MadeIcon() {
  const std::string png =
      ReadFile(std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/gdfpack/images/box_256x256.png");
  // The third entry's reserved byte 7 must come out as 0, and its 16 colours must give 4 bits. The
  // fourth says 4 bits over an 8-bit image, which shows that the group follows the directory and
  // not the image's own header. The last must get 8 bits from 255 colours.
  return Ico({
      {16, 16, 0, 0, 1, 32, Dib(16, 32)},
      {0, 0, 0, 0, 1, 32, png},
      {32, 32, 16, 7, 0, 0, Dib(32, 4)},
      {48, 48, 5, 0, 3, 4, Dib(48, 8)},
      {8, 8, 255, 0, 0, 0, Dib(8, 8)},
  });
}

TEST(IconFileTest, MakesTheGroupAndImagesAResourceCompilerMakes) {
  const std::string file = MadeIcon();
  // Starting at 7 instead of the default 1 shows that the IDs follow firstId, in the images and in
  // the group entries alike.
  const IconResources icon = ReadIconFile(file, "made.ico", 7);
  ASSERT_TRUE(icon.ok()) << icon.error;
  EXPECT_EQ(icon.group.type, kRtGroupIcon);
  // GRPICONDIR, then per image: width, height, colours, reserved (0),
  // planes (1 for 0), bits (the fewest that index the colours, for 0),
  // bytes, ID.
  const std::string expected = Le16(0) + Le16(1) + Le16(5) +  //
                               "\x10\x10\x00\x00"s + Le16(1) + Le16(32) + Le32(1128) + Le16(7) +
                               "\x00\x00\x00\x00"s + Le16(1) + Le16(32) +
                               Le32(static_cast<std::uint32_t>(icon.images[1].bytes.size())) +
                               Le16(8) +  //
                               "\x20\x20\x10\x00"s + Le16(1) + Le16(4) + Le32(680) + Le16(9) +
                               "\x30\x30\x05\x00"s + Le16(3) + Le16(4) + Le32(2728) + Le16(10) +
                               "\x08\x08\xFF\x00"s + Le16(1) + Le16(8) + Le32(136) + Le16(11);
  EXPECT_EQ(icon.group.bytes, expected);
  ASSERT_EQ(icon.images.size(), 5u);
  // Ico lays the images end to end, so adding up their sizes gives each one's place in the file,
  // and the final sum must be the file's length.
  std::size_t offset = 6 + 16 * 5;
  for (std::size_t i = 0; i < icon.images.size(); ++i) {
    const std::size_t size = icon.images[i].bytes.size();
    EXPECT_EQ(icon.images[i].type, kRtIcon);
    EXPECT_EQ(icon.images[i].id, 7 + i);
    EXPECT_EQ(icon.images[i].bytes, file.substr(offset, size));
    offset += size;
  }
  EXPECT_EQ(icon.images[1].bytes.substr(1, 3), "PNG");
  EXPECT_EQ(offset, file.size());
}

TEST(IconFileTest, RefusesWhatIsNotAnIcon) {
  // 26 bytes: the image's 4 bytes start at offset 22. The variants below overwrite its size field
  // (byte 8 of the entry) or its offset field (byte 12).
  const std::string one = Ico({{16, 16, 0, 0, 1, 32, "abcd"}});
  std::string pastEnd = one;
  pastEnd.replace(6 + 8, 4, Le32(5));  // 5 bytes where 4 remain
  std::string hugeOffset = one;
  hugeOffset.replace(6 + 12, 4, Le32(0xFFFFFFFF));
  std::string empty = one;
  empty.replace(6 + 8, 4, Le32(0));
  const struct {
    const char* what;
    std::string bytes;
    std::uint16_t firstId;
    const char* reason;
  } cases[] = {
      {"empty file", "", 1, "shorter than an icon file's header"},
      {"header cut short", "\0\0\x01\0\x01"s, 1, "shorter than an icon file's header"},
      {"cursor", Le16(0) + Le16(2) + one.substr(4), 1, "a cursor file (.cur)"},
      {"reserved not 0", Le16(1) + one.substr(2), 1, "not an icon file"},
      {"a PNG", "\x89PNG\r\n\x1a\n"s + std::string(30, '\0'), 1, "not an icon file"},
      {"no images", Le16(0) + Le16(1) + Le16(0), 1, "without images"},
      {"directory cut short", one.substr(0, 6 + 15), 1, "directory of 1 images does not fit"},
      {"image past the end", pastEnd, 1, "image 1 of 1 (5 bytes at offset 22) lies past the end"},
      {"offset far past the end", hugeOffset, 1, "lies past the end"},
      {"image cut short", one.substr(0, one.size() - 1), 1, "lies past the end"},
      {"empty image", empty, 1, "image 1 of 1 is empty"},
      {"first ID 0", one, 0, "do not fit in resource IDs"},
      {"IDs past 65535", Ico({{1, 1, 0, 0, 1, 1, "a"}, {1, 1, 0, 0, 1, 1, "b"}}), 65535,
       "its 2 images do not fit in resource IDs from 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const IconResources icon = ReadIconFile(c.bytes, "game.ico", c.firstId);
    EXPECT_FALSE(icon.ok());
    EXPECT_EQ(icon.error.rfind("game.ico: ", 0), 0u) << icon.error;
    EXPECT_NE(icon.error.find(c.reason), std::string::npos) << icon.error;
    EXPECT_TRUE(icon.images.empty());
    // The group's header is already written when an image is found to be bad, so this shows that a
    // refusal clears it.
    EXPECT_TRUE(icon.group.bytes.empty());
  }
  // The highest ID is usable as long as a single image needs it.
  EXPECT_TRUE(ReadIconFile(one, "game.ico", 65535).ok());
}

TEST(IconFileTest, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
  const std::string file = MadeIcon();
  // The last image ends exactly at the file's end, so even a cut of one byte must be refused.
  for (std::size_t length = 0; length < file.size(); ++length) {
    // A copy of exactly the cut length, so that a read beyond it leaves the vector's elements,
    // where a memory checker can notice it, instead of landing in the rest of file.
    const std::vector<char> cut(file.begin(), file.begin() + length);
    EXPECT_FALSE(ReadIconFile(std::string_view(cut.data(), cut.size()), "cut.ico").ok()) << length;
  }
}

// A resource in a .res file (a sequence of RESOURCEHEADER records, each
// followed by its data, both DWORD-aligned): type and name as text, IDs as
// "#N".
using ResKey = std::tuple<std::string, std::string, std::uint16_t>;

// Reads one type or name field and moves `at` past it. A first unit of 0xFFFF means that a 16-bit
// ID follows; otherwise the field is UTF-16 text ended by a zero unit. Reads go through at(), so a
// malformed file throws.
std::string ResName(const std::string& res, std::size_t& at) {
  const auto u16 = [&](std::size_t p) {
    return static_cast<std::uint8_t>(res.at(p)) | (static_cast<std::uint8_t>(res.at(p + 1)) << 8);
  };
  if (u16(at) == 0xFFFF) {
    at += 4;
    return "#" + std::to_string(u16(at - 2));
  }
  std::string text;
  for (; u16(at) != 0; at += 2) text += static_cast<char>(u16(at));
  at += 2;
  return text;
}

std::map<ResKey, std::string> ReadRes(const std::string& res) {
  std::map<ResKey, std::string> resources;
  const auto u32 = [&](std::size_t p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(res.at(p + i));
    return v;
  };
  for (std::size_t at = 0; at + 8 <= res.size();) {
    const std::uint32_t dataSize = u32(at), headerSize = u32(at + 4);
    std::size_t p = at + 8;
    const std::string type = ResName(res, p);
    const std::string name = ResName(res, p);
    // The fixed fields after the two names start on a 4-byte boundary. The language is the upper
    // half of the second DWORD there, after the data version and the memory flags.
    p = (p + 3) & ~std::size_t{3};
    const auto language = static_cast<std::uint16_t>(u32(p + 4) >> 16);
    // Skips records without data, such as the empty one that opens a 32-bit .res file.
    if (dataSize != 0) resources[{type, name, language}] = res.substr(at + headerSize, dataSize);
    at = (at + headerSize + dataSize + 3) & ~std::size_t{3};
  }
  return resources;
}

// windres's resources for `rc` (written to `folder`), as a .res file.
std::map<ResKey, std::string> Windres(const std::filesystem::path& folder, const std::string& rc) {
  const std::filesystem::path source = folder / "icons.rc", output = folder / "icons.res";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // windres runs.
  std::ofstream(source) << rc;
  const std::string command =
      "x86_64-w64-mingw32-windres -O res '" + source.string() + "' '" + output.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadRes(ReadFile(output));
}

// What windres makes of the repository's icon and of MadeIcon(), in one
// .rc: the images numbered from 1 across both, windres's language when the
// .rc names none (0x0409), our bytes byte for byte.
TEST(IconFileTest, MatchesWindres) {
  if (std::system("command -v x86_64-w64-mingw32-windres >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "x86_64-w64-mingw32-windres is not installed (Debian "
                    "binutils-mingw-w64-x86-64, which scripts/setup.sh installs)";
  }
  std::string templ = (std::filesystem::temp_directory_path() / "icon_file_test.XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs templ's own writable buffer, and templ then
  // holds the folder's name.
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const std::filesystem::path folder = templ;
  const std::filesystem::path made = folder / "made.ico";
  const std::filesystem::path repository =
      std::filesystem::path(QUORVANE_SOURCE_DIR) / "resources/quorvane.ico";
  std::ofstream(made, std::ios::binary) << MadeIcon();
  const auto res = Windres(folder, "MADE ICON \"" + made.string() + "\"\n__ICON_ICO ICON \"" +
                                       repository.string() + "\"\n");
  // The results are already in memory, so the folder can go before any assertion below ends the
  // test early.
  std::filesystem::remove_all(folder);

  const IconResources first = ReadIconFile(MadeIcon(), "made.ico", 1);
  ASSERT_TRUE(first.ok()) << first.error;
  // windres numbers images across the whole script, so the second icon continues after the first:
  // MadeIcon has 5 images and next is 6.
  const auto next = static_cast<std::uint16_t>(1 + first.images.size());
  const IconResources second = ReadIconFile(ReadFile(repository), "quorvane.ico", next);
  ASSERT_TRUE(second.ok()) << second.error;

  std::map<ResKey, std::string> ours;
  ours[{"#14", "MADE", 0x0409}] = first.group.bytes;
  ours[{"#14", "__ICON_ICO", 0x0409}] = second.group.bytes;
  for (const auto* icon : {&first, &second}) {
    for (const IconResource& image : icon->images) {
      ours[{"#3", "#" + std::to_string(image.id), 0x0409}] = image.bytes;
    }
  }
  // Equal sizes, with each of our keys found in res, mean that windres made no resource that we
  // lack.
  ASSERT_EQ(res.size(), ours.size());
  for (const auto& [key, bytes] : ours) {
    SCOPED_TRACE(std::get<0>(key) + "/" + std::get<1>(key));
    ASSERT_EQ(res.count(key), 1u);
    EXPECT_EQ(res.at(key), bytes);
  }
}

}  // namespace
}  // namespace gdfpack
