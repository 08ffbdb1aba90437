#include "tools/images/image_format.h"

#include <cstddef>

namespace images {
namespace {

// Reads from `bytes` only inside it: every getter says whether the field
// was there.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool Has(std::size_t at, std::size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  bool Matches(std::size_t at, std::string_view text) const {
    return Has(at, text.size()) && bytes_.substr(at, text.size()) == text;
  }
  std::uint8_t Byte(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }
  bool Le16(std::size_t at, std::uint32_t& value) const {
    if (!Has(at, 2)) return false;
    value = Byte(at) | (Byte(at + 1) << 8);
    return true;
  }
  bool Be16(std::size_t at, std::uint32_t& value) const {
    if (!Has(at, 2)) return false;
    value = (Byte(at) << 8) | Byte(at + 1);
    return true;
  }
  bool Le32(std::size_t at, std::uint32_t& value) const {
    std::uint32_t low = 0, high = 0;
    if (!Le16(at, low) || !Le16(at + 2, high)) return false;
    value = low | (high << 16);
    return true;
  }
  bool Be32(std::size_t at, std::uint32_t& value) const {
    std::uint32_t high = 0, low = 0;
    if (!Be16(at, high) || !Be16(at + 2, low)) return false;
    value = (high << 16) | low;
    return true;
  }

 private:
  std::string_view bytes_;
};

ImageInfo WithSize(ImageFormat format, std::uint32_t width, std::uint32_t height) {
  ImageInfo info;
  info.format = format;
  if (width != 0 && height != 0) {
    info.sizeKnown = true;
    info.width = width;
    info.height = height;
  }
  return info;
}

ImageInfo SizeUnknown(ImageFormat format) { return WithSize(format, 0, 0); }

// "BM", the 14-byte file header, then BITMAPCOREHEADER (12 bytes, 16-bit
// sizes) or BITMAPINFOHEADER and its later forms (V4, V5; 32-bit signed
// sizes, a negative height for a top-down bitmap).
ImageInfo IdentifyBmp(const Reader& in) {
  std::uint32_t headerSize = 0;
  if (!in.Matches(0, "BM") || !in.Le32(14, headerSize)) return {};
  if (headerSize == 12) {
    std::uint32_t width = 0, height = 0;
    if (!in.Le16(18, width) || !in.Le16(20, height)) return SizeUnknown(ImageFormat::kBmp);
    return WithSize(ImageFormat::kBmp, width, height);
  }
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124) {
    return {};
  }
  std::uint32_t width = 0, height = 0;
  if (!in.Le32(18, width) || !in.Le32(22, height)) return SizeUnknown(ImageFormat::kBmp);
  // Two's complement: a width is never negative, a height is either way
  // (but the most negative value has no magnitude in 31 bits).
  if (width >= 0x80000000u || height == 0x80000000u) return SizeUnknown(ImageFormat::kBmp);
  if (height > 0x80000000u) height = 0u - height;
  return WithSize(ImageFormat::kBmp, width, height);
}

ImageInfo IdentifyGif(const Reader& in) {
  if (!in.Matches(0, "GIF87a") && !in.Matches(0, "GIF89a")) return {};
  std::uint32_t width = 0, height = 0;
  if (!in.Le16(6, width) || !in.Le16(8, height)) return SizeUnknown(ImageFormat::kGif);
  return WithSize(ImageFormat::kGif, width, height);
}

bool IsStartOfFrame(std::uint8_t marker) {
  // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// SOI, then the segments up to the first SOFn (its frame header holds the
// lines and samples per line) or SOS (after which no size comes).
ImageInfo IdentifyJpeg(const Reader& in) {
  if (!in.Has(0, 3) || in.Byte(0) != 0xFF || in.Byte(1) != 0xD8 || in.Byte(2) != 0xFF) return {};
  ImageFormat format = ImageFormat::kJpeg;
  std::size_t at = 2;
  while (in.Has(at, 2)) {
    if (in.Byte(at) != 0xFF) break;  // not a marker: the file is damaged
    const std::uint8_t marker = in.Byte(at + 1);
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) break;  // EOI, SOS: no frame header before
    std::uint32_t length = 0;
    if (!in.Be16(at, length) || length < 2) break;
    if (marker == 0xE1 && length >= 8 && in.Matches(at + 2, std::string_view("Exif\0", 5))) {
      format = ImageFormat::kJpegExif;
    }
    if (IsStartOfFrame(marker)) {
      std::uint32_t height = 0, width = 0;
      if (length < 7 || !in.Be16(at + 3, height) || !in.Be16(at + 5, width)) break;
      return WithSize(format, width, height);
    }
    at += length;
  }
  return SizeUnknown(format);
}

// The signature, then the first chunk, IHDR: width and height, 32-bit
// big-endian, at most 2^31 - 1 each.
ImageInfo IdentifyPng(const Reader& in) {
  if (!in.Matches(0, "\x89PNG\r\n\x1a\n") || !in.Matches(12, "IHDR")) return {};
  std::uint32_t length = 0, width = 0, height = 0;
  if (!in.Be32(8, length) || length != 13 || !in.Be32(16, width) || !in.Be32(20, height) ||
      width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    return SizeUnknown(ImageFormat::kPng);
  }
  return WithSize(ImageFormat::kPng, width, height);
}

// One TIFF field's first value: SHORT (3) or LONG (4), in the file's byte
// order, held in the entry itself.
bool TiffValue(const Reader& in, bool little, std::size_t entry, std::uint32_t& value) {
  std::uint32_t type = 0, count = 0;
  const auto get16 = [&](std::size_t at, std::uint32_t& v) {
    return little ? in.Le16(at, v) : in.Be16(at, v);
  };
  const auto get32 = [&](std::size_t at, std::uint32_t& v) {
    return little ? in.Le32(at, v) : in.Be32(at, v);
  };
  if (!get16(entry + 2, type) || !get32(entry + 4, count) || count < 1) return false;
  if (type == 3) return get16(entry + 8, value);
  if (type == 4) return get32(entry + 8, value);
  return false;
}

// "II*\0" or "MM\0*", the first IFD's offset, then its entries:
// ImageWidth (256) and ImageLength (257).
ImageInfo IdentifyTiff(const Reader& in) {
  const bool little = in.Matches(0, std::string_view("II*\0", 4));
  if (!little && !in.Matches(0, std::string_view("MM\0*", 4))) return {};
  std::uint32_t ifd = 0, count = 0;
  const bool haveIfd = little ? in.Le32(4, ifd) : in.Be32(4, ifd);
  if (!haveIfd || !(little ? in.Le16(ifd, count) : in.Be16(ifd, count))) {
    return SizeUnknown(ImageFormat::kTiff);
  }
  std::uint32_t width = 0, height = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
    std::uint32_t tag = 0;
    if (!in.Has(entry, 12) || !(little ? in.Le16(entry, tag) : in.Be16(entry, tag))) break;
    if (tag == 256 && !TiffValue(in, little, entry, width)) width = 0;
    if (tag == 257 && !TiffValue(in, little, entry, height)) height = 0;
  }
  return WithSize(ImageFormat::kTiff, width, height);
}

}  // namespace

ImageInfo IdentifyImage(std::string_view bytes) {
  const Reader in(bytes);
  for (const auto identify : {IdentifyPng, IdentifyJpeg, IdentifyGif, IdentifyBmp, IdentifyTiff}) {
    const ImageInfo info = identify(in);
    if (info.format != ImageFormat::kNone) return info;
  }
  return {};
}

std::string_view ImageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kBmp:
      return "BMP";
    case ImageFormat::kGif:
      return "GIF";
    case ImageFormat::kJpeg:
      return "JPEG";
    case ImageFormat::kJpegExif:
      return "JPEG (Exif)";
    case ImageFormat::kPng:
      return "PNG";
    case ImageFormat::kTiff:
      return "TIFF";
    case ImageFormat::kNone:
      break;
  }
  return "not an image";
}

std::optional<ImageFormat> ImageFormatFromName(std::string_view name) {
  for (const ImageFormat format :
       {ImageFormat::kNone, ImageFormat::kBmp, ImageFormat::kGif, ImageFormat::kJpeg,
        ImageFormat::kJpegExif, ImageFormat::kPng, ImageFormat::kTiff}) {
    if (ImageFormatName(format) == name) return format;
  }
  return std::nullopt;
}

}  // namespace images
