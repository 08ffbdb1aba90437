#include "tests/testing/image_fixture.h"

namespace image_fixture {
namespace {

std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

}  // namespace

std::string PngStart(std::uint32_t width, std::uint32_t height) {
  // Bit depth 8, colour type 6 (RGBA), then compression, filter and
  // interlace 0; the chunk's CRC is not checked by the readers tested.
  return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(width) + Be32(height) +
         std::string("\x08\x06\0\0\0", 5) + Be32(0);
}

}  // namespace image_fixture
