// Test helper: the start of an image file, as much as readers of image
// formats look at, for tests that hand a module box art or check how it is
// recognised.
#pragma once

#include <cstdint>
#include <string>

namespace image_fixture {

// A PNG file's signature and header chunk (IHDR) of a `width` x `height`
// RGBA image; no image data follows.
std::string PngStart(std::uint32_t width, std::uint32_t height);

}  // namespace image_fixture
