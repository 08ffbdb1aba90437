// Reads an .ico file into the resources a resource compiler makes of
// `NAME ICON "file.ico"`: one RT_ICON per image, holding the image's bytes
// under consecutive numeric IDs, and one RT_GROUP_ICON whose directory
// points at them by ID.  The group's name and every resource's language
// are the caller's: gdfpack names the group __ICON_ICO.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gdfpack {

inline constexpr std::uint16_t kRtIcon = 3;
inline constexpr std::uint16_t kRtGroupIcon = 14;

struct IconResource {
  std::uint16_t type = 0;  // kRtIcon or kRtGroupIcon
  std::uint16_t id = 0;    // the image's ID; 0 for the group, which the caller names
  std::string bytes;
};

struct IconResources {
  IconResource group;                // GRPICONDIR + a 14-byte GRPICONDIRENTRY per image
  std::vector<IconResource> images;  // in the file's order, IDs firstId, firstId + 1, ...
  std::string error;                 // empty on success

  bool ok() const { return error.empty(); }
};

// The resources of the .ico file `bytes` (named `fileName` in messages),
// its images numbered from `firstId` (windres starts at 1).  Each group
// entry is as windres writes it: width, height, colour count and size from
// the file's directory entry, reserved 0, planes 1 where the entry says 0,
// and where it gives no bit count, the fewest bits that index its colours.
// Refused with the file's name and the reason: a header that is not an
// icon's (reserved 0, type 1; type 2 is a cursor), no images, a directory
// or an image outside the file, an empty image, IDs that do not fit.
IconResources ReadIconFile(std::string_view bytes, std::string_view fileName,
                           std::uint16_t firstId = 1);

}  // namespace gdfpack
