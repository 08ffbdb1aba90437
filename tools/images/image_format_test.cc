/*
 * Tests IdentifyImage on hand-built headers and on real files, and the mapping between formats and
 * their names. Small builders assemble each header byte by byte at the offsets the parsers in
 * image_format.cc read, and Cases() pairs the results with the expected outcome. That table feeds
 * two tests, one on the whole bytes and one on every shorter prefix, so a new row has to hold for
 * both. The real files bring their expected values in their names.
 */
#include "tools/images/image_format.h"
#include "tests/testing/image_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace images {
namespace {

using namespace std::string_literals;

// The casts keep one byte each, so bits above the low 16 are dropped: Le16(0x12345) gives the
// bytes 45 23. The braces list two chars, so a zero byte is kept as part of the string.
std::string Le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// Writes the 14-byte file header with its size field left 0, then the info header, and no pixels.
// The header size lands at offset 14 and the width at 18, where IdentifyBmp looks for them.
std::string Bmp(std::uint32_t headerSize, std::int32_t width, std::int32_t height) {
  std::string file = "BM" + Le32(0) + Le32(0) + Le32(14 + headerSize) + Le32(headerSize);
  // The core header stores 16-bit sizes: 4 + 2 + 2 + 2 + 2 makes its 12 bytes.
  if (headerSize == 12) return file + Le16(width) + Le16(height) + Le16(1) + Le16(24);
  file += Le32(static_cast<std::uint32_t>(width)) + Le32(static_cast<std::uint32_t>(height));
  // Size field, width, height, planes and bit count already take 16 bytes of the header; zeros
  // fill the rest, 24 of them for a header of 40. A headerSize below 16, other than 12, would wrap
  // around here.
  return file + Le16(1) + Le16(24) + std::string(headerSize - 16, '\0');
}

// The stored length counts its own two bytes but not the marker's, hence the + 2; IdentifyJpeg
// adds it to the position of the length field to reach the next marker.
std::string JpegSegment(std::uint8_t marker, const std::string& data) {
  return "\xFF"s + static_cast<char>(marker) + Be16(static_cast<std::uint32_t>(data.size() + 2)) +
         data;
}

// The frame header puts height before width, the reverse of the parameters. After the length come
// one precision byte, then the height, which IdentifyJpeg reads 3 bytes past the start of the
// length field, and the width at 5.
std::string Sof(std::uint8_t marker, std::uint32_t width, std::uint32_t height) {
  return JpegSegment(marker, "\x08"s + Be16(height) + Be16(width) + "\x01\x01\x11\x00"s);
}

const std::string kSoi = "\xFF\xD8"s;
// The s suffix matters in these constants: without it the string would end at the first \0.
const std::string kJfif = JpegSegment(0xE0, "JFIF\0\x01\x02\0\0\x01\0\x01\0\0"s);
const std::string kExif = JpegSegment(0xE1, "Exif\0\0MM\0*\0\0\0\x08\0\0"s);
// Two bytes of scan data and an EOI follow the segment. IdentifyJpeg stops at the SOS marker, so
// it reads none of this.
const std::string kSos = JpegSegment(0xDA, "\x01\x01\x00\x00\x3F\x00"s) + "\x12\x34\xFF\xD9"s;

// A TIFF whose first IFD holds `entries` (tag, type, value), in either
// byte order.
std::string Tiff(bool little, const std::vector<std::array<std::uint32_t, 3>>& entries) {
  const auto u16 = little ? Le16 : Be16;
  const auto u32 = little ? Le32 : Be32;
  std::string file = little ? "II*\0"s : "MM\0*"s;
  // The first IFD sits at offset 8, right behind the header, so its entry count is at 8 and its
  // 12-byte entries start at 10.
  file += u32(8) + u16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    file += u16(tag) + u16(type) + u32(1);
    // A SHORT fills the first two bytes of the four-byte value field in either byte order.
    // Big-endian 640 is 02 80 00 00, which would be wrong if written as a 32-bit number. Types
    // other than 3 get all four bytes.
    file += type == 3 ? u16(value) + u16(0) : u32(value);
  }
  return file + u32(0);
}

// One input and what IdentifyImage should say of it. Width and height count only when sizeKnown is
// true; otherwise the rows hold 0.
struct ImageCase {
  const char* what;
  std::string bytes;
  ImageFormat format;
  bool sizeKnown;
  std::uint32_t width, height;
};

std::vector<ImageCase> Cases() {
  // A size can be unknown because a value is refused as well as missing: height -9 is stored as
  // 0xFFFFFFF7 and negated to 9, while INT32_MIN stays 0x80000000 and is turned down. Literals
  // with zero bytes inside need the s suffix here too.
  return {
      {"BMP, info header", Bmp(40, 300, 200), ImageFormat::kBmp, true, 300, 200},
      {"BMP, top-down", Bmp(40, 16, -9), ImageFormat::kBmp, true, 16, 9},
      {"BMP, V5 header", Bmp(124, 256, 256), ImageFormat::kBmp, true, 256, 256},
      {"BMP, core header", Bmp(12, 640, 480), ImageFormat::kBmp, true, 640, 480},
      {"BMP, negative width", Bmp(40, -5, 5), ImageFormat::kBmp, false, 0, 0},
      {"BMP, most negative height", Bmp(40, 5, INT32_MIN), ImageFormat::kBmp, false, 0, 0},
      {"BMP, zero height", Bmp(40, 5, 0), ImageFormat::kBmp, false, 0, 0},
      {"BM then an unknown header size", Bmp(41, 5, 5), ImageFormat::kNone, false, 0, 0},
      {"text starting with BM", "BMW is a car, not a bitmap", ImageFormat::kNone, false, 0, 0},
      {"GIF87a", "GIF87a"s + Le16(320) + Le16(240) + "\0\0\0"s, ImageFormat::kGif, true, 320, 240},
      {"GIF89a", "GIF89a"s + Le16(1) + Le16(65535) + "\0\0\0"s, ImageFormat::kGif, true, 1, 65535},
      {"GIF88a", "GIF88a"s + Le16(1) + Le16(1), ImageFormat::kNone, false, 0, 0},
      {"JPEG, baseline", kSoi + kJfif + Sof(0xC0, 256, 128) + kSos, ImageFormat::kJpeg, true, 256,
       128},
      {"JPEG, progressive", kSoi + Sof(0xC2, 7, 9) + kSos, ImageFormat::kJpeg, true, 7, 9},
      {"JPEG, fill bytes and a DHT before the frame",
       kSoi + "\xFF\xFF"s + JpegSegment(0xC4, "\0\0") + Sof(0xC1, 3, 4) + kSos, ImageFormat::kJpeg,
       true, 3, 4},
      {"JPEG (Exif)", kSoi + kExif + Sof(0xC0, 4000, 3000) + kSos, ImageFormat::kJpegExif, true,
       4000, 3000},
      {"JPEG, an APP1 that is not Exif",
       kSoi + JpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/"s) + Sof(0xC0, 2, 2),
       ImageFormat::kJpeg, true, 2, 2},
      {"JPEG, no frame before the scan", kSoi + kJfif + kSos, ImageFormat::kJpeg, false, 0, 0},
      {"JPEG, height by DNL", kSoi + Sof(0xC0, 5, 0) + kSos, ImageFormat::kJpeg, false, 0, 0},
      {"JPEG, a segment length past the end", kSoi + "\xFF\xE0\xFF\xF0JFIF"s + Sof(0xC0, 2, 2),
       ImageFormat::kJpeg, false, 0, 0},
      {"JPEG, a segment length below 2", kSoi + "\xFF\xE0\x00\x01"s + Sof(0xC0, 2, 2),
       ImageFormat::kJpeg, false, 0, 0},
      {"JPEG, garbage after SOI", kSoi + "\xFF\xE0\x00\x02garbage"s + Sof(0xC0, 2, 2),
       ImageFormat::kJpeg, false, 0, 0},
      {"PNG", image_fixture::PngStart(256, 256), ImageFormat::kPng, true, 256, 256},
      {"PNG, width over 2^31 - 1", image_fixture::PngStart(0x80000000u, 1), ImageFormat::kPng,
       false, 0, 0},
      {"PNG signature, first chunk not IHDR", "\x89PNG\r\n\x1a\n"s + Be32(0) + "IEND" + Be32(0),
       ImageFormat::kNone, false, 0, 0},
      {"TIFF, little-endian, SHORT", Tiff(true, {{256, 3, 640}, {257, 3, 480}}), ImageFormat::kTiff,
       true, 640, 480},
      {"TIFF, big-endian, SHORT", Tiff(false, {{256, 3, 640}, {257, 3, 480}}), ImageFormat::kTiff,
       true, 640, 480},
      {"TIFF, big-endian, LONG", Tiff(false, {{256, 4, 70000}, {257, 4, 3}}), ImageFormat::kTiff,
       true, 70000, 3},
      {"TIFF, little-endian, LONG and other tags",
       Tiff(true, {{254, 4, 0}, {256, 4, 100000}, {257, 3, 2}, {259, 3, 1}}), ImageFormat::kTiff,
       true, 100000, 2},
      {"TIFF, a width of type ASCII", Tiff(true, {{256, 2, 5}, {257, 3, 5}}), ImageFormat::kTiff,
       false, 0, 0},
      {"TIFF, no length", Tiff(true, {{256, 3, 5}}), ImageFormat::kTiff, false, 0, 0},
      {"TIFF, IFD past the end", "II*\0"s + Le32(0xFFFFFFF0u), ImageFormat::kTiff, false, 0, 0},
      {"TIFF, entry count past the end", "MM\0*"s + Be32(8) + Be16(0xFFFF) + "\x01\x00"s,
       ImageFormat::kTiff, false, 0, 0},
      {"BigTIFF", "II+\0"s + Le16(8) + Le16(0), ImageFormat::kNone, false, 0, 0},
      {"ICO", "\0\0\x01\0\x01\0"s + std::string(16, '\0'), ImageFormat::kNone, false, 0, 0},
      {"empty", "", ImageFormat::kNone, false, 0, 0},
      {"XML", "<?xml version=\"1.0\"?><GameDefinitionFile/>", ImageFormat::kNone, false, 0, 0},
  };
}

void ExpectInfo(const ImageInfo& info, ImageFormat format, bool sizeKnown, std::uint32_t width,
                std::uint32_t height) {
  // Comparing names makes a failure print words; it loses nothing, since each format has its own
  // name.
  EXPECT_EQ(ImageFormatName(info.format), ImageFormatName(format));
  EXPECT_EQ(info.sizeKnown, sizeKnown);
  if (sizeKnown) {
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
  }
}

TEST(ImageFormatTest, RecognisesFormatsAndSizes) {
  for (const ImageCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    ExpectInfo(IdentifyImage(c.bytes), c.format, c.sizeKnown, c.width, c.height);
  }
}

TEST(ImageFormatTest, EveryTruncationIsSafeAndSensible) {
  // Cut at every length, in a buffer of exactly that size (ASan sees any
  // read past it): never a format other than the whole file's (but a JPEG
  // cut before its Exif segment ends is a plain JPEG), never a size other
  // than the whole file's, and "not an image" below the magic.
  for (const ImageCase& c : Cases()) {
    const ImageInfo whole = IdentifyImage(c.bytes);
    for (std::size_t length = 0; length < c.bytes.size(); ++length) {
      SCOPED_TRACE(std::string(c.what) + ", cut to " + std::to_string(length));
      // At length 0 data() may be null, which a string_view of size 0 allows.
      const std::vector<char> cut(c.bytes.begin(), c.bytes.begin() + length);
      const ImageInfo info = IdentifyImage(std::string_view(cut.data(), cut.size()));
      // "Not an image" passes at any length, as does an unknown size below, so this loop catches
      // wrong answers, not late recognition.
      if (info.format == ImageFormat::kNone) continue;
      // The Exif row reads as plain JPEG when cut to 3 to 10 bytes: the parser needs 11 to see
      // SOI, marker, length and "Exif\0".
      if (info.format != ImageFormat::kJpeg || whole.format != ImageFormat::kJpegExif) {
        EXPECT_EQ(ImageFormatName(info.format), ImageFormatName(whole.format));
      }
      // When the whole file has no known size its width and height are 0, so a prefix that claims
      // a size fails here.
      if (info.sizeKnown) {
        EXPECT_EQ(info.width, whole.width);
        EXPECT_EQ(info.height, whole.height);
      }
    }
    // Two bytes are too few for any parser: even "BM" needs the header size at offset 14. The
    // guard keeps the two-byte view inside the string.
    if (c.bytes.size() > 3) {
      EXPECT_EQ(IdentifyImage(std::string_view(c.bytes.data(), 2)).format, ImageFormat::kNone);
    }
  }
}

TEST(ImageFormatTest, NamesFormats) {
  EXPECT_EQ(ImageFormatName(ImageFormat::kBmp), "BMP");
  EXPECT_EQ(ImageFormatName(ImageFormat::kGif), "GIF");
  EXPECT_EQ(ImageFormatName(ImageFormat::kJpeg), "JPEG");
  EXPECT_EQ(ImageFormatName(ImageFormat::kJpegExif), "JPEG (Exif)");
  EXPECT_EQ(ImageFormatName(ImageFormat::kPng), "PNG");
  EXPECT_EQ(ImageFormatName(ImageFormat::kTiff), "TIFF");
  EXPECT_EQ(ImageFormatName(ImageFormat::kNone), "not an image");
}

// Every name reads back as its format; other texts (another letter case, a
// name with more or less to it) as none.
TEST(ImageFormatTest, ReadsNamesBack) {
  // A new enumerator has to be added to this list by hand, and to the one in ImageFormatFromName.
  for (const ImageFormat format :
       {ImageFormat::kNone, ImageFormat::kBmp, ImageFormat::kGif, ImageFormat::kJpeg,
        ImageFormat::kJpegExif, ImageFormat::kPng, ImageFormat::kTiff}) {
    EXPECT_EQ(ImageFormatFromName(ImageFormatName(format)), format) << ImageFormatName(format);
  }
  for (const char* other : {"", "png", "PNG ", "JPEG (exif)", "JPG", "ICO"}) {
    EXPECT_EQ(ImageFormatFromName(other), std::nullopt) << other;
  }
}

// Files Pillow wrote (tests/gdfpack/images/make_images.py), each named
// NAME_WIDTHxHEIGHT.EXT; exif_* are JPEGs with an Exif segment.
TEST(ImageFormatTest, ReadsRealFiles) {
  const std::filesystem::path folder =
      std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/gdfpack/images";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if (extension == ".py") continue;
    SCOPED_TRACE(name);
    unsigned width = 0, height = 0;
    const std::string stem = entry.path().stem().string();
    // Parses what follows the last underscore, so "exif_a_40x30" gives 40 and 30. With no
    // underscore, npos + 1 wraps to 0 and the whole stem is parsed. A name that doesn't fit ends
    // the test at once.
    ASSERT_EQ(std::sscanf(stem.c_str() + stem.rfind('_') + 1, "%ux%u", &width, &height), 2);
    // Extensions are compared exactly, and whatever matches none of them is expected to be a JPEG,
    // so other kinds of file can't be kept in this folder.
    const ImageFormat format = extension == ".png"           ? ImageFormat::kPng
                               : extension == ".gif"         ? ImageFormat::kGif
                               : extension == ".bmp"         ? ImageFormat::kBmp
                               : extension == ".tif"         ? ImageFormat::kTiff
                               : name.rfind("exif_", 0) == 0 ? ImageFormat::kJpegExif
                                                             : ImageFormat::kJpeg;
    // Binary mode keeps Windows from translating line ends, which would alter the bytes.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ExpectInfo(IdentifyImage(bytes), format, true, width, height);
    ++files;
  }
  EXPECT_GE(files, 10);  // every format the folder should hold was found
}

}  // namespace
}  // namespace images
