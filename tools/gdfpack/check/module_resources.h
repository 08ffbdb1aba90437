// What `gdfpack check` reads of a GDF binary besides the GDF the tool
// loads: every language's GDF (DATA/__GDF_XML) and box art
// (DATA/__GDF_THUMBNAIL), each as stored, in the order the module lists
// their languages.  The platform reads them (check_platform.h): the
// stand-in's PE reader on Linux, the system's loader on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdfpack {

// One language's resource.
struct LanguageResource {
  std::uint16_t language = 0;  // a LANGID; 0 is the neutral language
  std::string bytes;
};

struct ModuleResources {
  std::vector<LanguageResource> gdfs;
  std::vector<LanguageResource> thumbnails;
};

// The languages of `resources`, in their order.
std::vector<std::uint16_t> LanguagesOf(const std::vector<LanguageResource>& resources);

}  // namespace gdfpack
