// Recognises a thumbnail image by its content, as gdfpack checks the box art
// it packs (DATA/__GDF_THUMBNAIL) and the stand-in's Games Explorer tells the
// box art it takes: the formats the Games Explorer reads, BMP, GIF, JPEG
// (Exif too), PNG and TIFF, with the size its headers give.  Every
// read is bounds-checked: a truncated or hostile file is "not an image", or
// its format with the size unknown when the header is there but the size
// is not.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace images {

enum class ImageFormat {
  kNone,  // not an image in any of the formats below
  kBmp,
  kGif,
  kJpeg,
  kJpegExif,  // a JPEG holding an APP1 "Exif" segment
  kPng,
  kTiff,
};

struct ImageInfo {
  ImageFormat format = ImageFormat::kNone;
  bool sizeKnown = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The format of `bytes` and, when its headers give it, the width and height
// in pixels: BMP's info header (a bottom-up or top-down height alike), GIF's
// logical screen, JPEG's first SOFn marker, PNG's IHDR, TIFF's first IFD.
ImageInfo IdentifyImage(std::string_view bytes);

// The format in words, for messages and listings: "PNG", "JPEG (Exif)", ...;
// "not an image" for kNone.
std::string_view ImageFormatName(ImageFormat format);

// The format ImageFormatName names `name` (exactly as it writes it), for
// reading a format back from where it was kept as text; nullopt for any
// other text.
std::optional<ImageFormat> ImageFormatFromName(std::string_view name);

}  // namespace images
