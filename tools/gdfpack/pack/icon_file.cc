/*
 * Turns the bytes of an icon file into one group resource and its image resources. ReadIconFile
 * validates the header, the directory's length and the ID range first, then makes one pass over
 * the directory, appending a group entry and copying an image per step. The Get helpers do no
 * bounds checks of their own, so they depend on that order. A refusal discards whatever was built
 * so far and returns only the error.
 */
#include "tools/gdfpack/pack/icon_file.h"

#include <cstddef>

namespace gdfpack {
namespace {

constexpr std::size_t kDirectorySize = 6;  // ICONDIR: reserved, type, count
constexpr std::size_t kEntrySize = 16;     // ICONDIRENTRY

// Goes through uint8_t because char may be signed: a byte such as 0xFF would otherwise extend its
// sign into the upper bits.
std::uint32_t Get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}
std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  return Get16(bytes, at) | (Get16(bytes, at + 2) << 16);
}
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The group's entry for the file's entry at `entry`, as windres writes it.
void AppendGroupEntry(std::string& group, std::string_view bytes, std::size_t entry,
                      std::uint16_t id) {
  const std::uint8_t colors = static_cast<std::uint8_t>(bytes[entry + 2]);
  std::uint32_t planes = Get16(bytes, entry + 4);
  std::uint32_t bits = Get16(bytes, entry + 6);
  if (planes == 0) planes = 1;
  // Finds the smallest power of two that holds the colours: 5 colours give 3 bits, since 4 < 5 <=
  // 8, and 255 give 8. A colour count of 0 leaves bits at 0.
  if (bits == 0) {
    while ((1u << bits) < colors) ++bits;
  }
  group += bytes.substr(entry, 3);  // width, height, colour count
  group += '\0';                    // reserved
  Put16(group, planes);
  Put16(group, bits);
  Put32(group, Get32(bytes, entry + 8));  // bytes in the image
  // The 2-byte ID takes the place of the file entry's 4-byte image offset, which makes a group
  // entry 14 bytes where the file's is 16.
  Put16(group, id);
}

}  // namespace

IconResources ReadIconFile(std::string_view bytes, std::string_view fileName,
                           std::uint16_t firstId) {
  IconResources result;
  const auto refuse = [&](const std::string& reason) {
    result = {};
    result.error = std::string(fileName) + ": " + reason;
    return result;
  };
  if (bytes.size() < kDirectorySize) {
    return refuse("not an icon file (" + std::to_string(bytes.size()) +
                  " bytes, shorter than an icon file's header)");
  }
  const std::uint32_t type = Get16(bytes, 2);
  if (Get16(bytes, 0) != 0 || type != 1) {
    return refuse(type == 2 && Get16(bytes, 0) == 0
                      ? "a cursor file (.cur), not an icon file"
                      : "not an icon file (its header is not an icon directory's)");
  }
  const std::size_t count = Get16(bytes, 4);
  if (count == 0) return refuse("an icon file without images");
  // count comes from 16 bits, so this sum stays below 1 MiB and cannot overflow.
  if (bytes.size() < kDirectorySize + count * kEntrySize) {
    return refuse("cut short: its directory of " + std::to_string(count) +
                  " images does not fit in the file");
  }
  // count is at least 1 here, so count - 1 does not wrap. With firstId 65535 one image fits (0 > 0
  // is false) and two do not (1 > 0).
  if (firstId == 0 || count - 1 > std::size_t{0xFFFFu - firstId}) {
    return refuse("its " + std::to_string(count) + " images do not fit in resource IDs from " +
                  std::to_string(firstId) + " to 65535");
  }
  Put16(result.group.bytes, 0);
  Put16(result.group.bytes, 1);
  Put16(result.group.bytes, static_cast<std::uint32_t>(count));
  result.group.type = kRtGroupIcon;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirectorySize + i * kEntrySize;
    const std::uint32_t size = Get32(bytes, entry + 8);
    const std::uint32_t offset = Get32(bytes, entry + 12);
    const std::string image = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (size == 0) return refuse(image + " is empty");
    // Compares size with what remains after offset instead of adding the two, as a 32-bit sum
    // could wrap: offset 0xFFFFFFFF plus size 4 would give 3.
    if (offset > bytes.size() || size > bytes.size() - offset) {
      return refuse("cut short: " + image + " (" + std::to_string(size) + " bytes at offset " +
                    std::to_string(offset) + ") lies past the end of the file (" +
                    std::to_string(bytes.size()) + " bytes)");
    }
    const auto id = static_cast<std::uint16_t>(firstId + i);
    AppendGroupEntry(result.group.bytes, bytes, entry, id);
    result.images.push_back({kRtIcon, id, std::string(bytes.substr(offset, size))});
  }
  return result;
}

}  // namespace gdfpack
