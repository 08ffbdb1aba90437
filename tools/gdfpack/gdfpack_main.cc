// gdfpack: packs a Game Definition File into a resource-only DLL, as
// resource "__GDF_XML" of type "DATA", for the Games Explorer to read; and
// `gdfpack check`, which says what the tool makes of one.
#include "tools/gdfpack/gdfpack_main.h"

#include <memory>

#include "tools/gdfpack/check/check_command.h"
#include "tools/gdfpack/check/check_platform.h"
#include "tools/gdfpack/pack/pack_command.h"

namespace {

constexpr const char kUsageTop[] =
    "Usage: gdfpack GDF.xml -o MODULE.dll [--machine x64|x86] [--force]\n"
    "       gdfpack check GDF.xml|MODULE.dll [--folder C:\\GAME\\FOLDER] [--verbose]\n"
    "\n"
    "Packs GDF.xml, byte for byte, into a resource-only DLL as the resource\n"
    "\"__GDF_XML\" of type \"DATA\", as the Games Explorer reads it.  A file that\n"
    "is not well-formed XML, or whose root element is not GameDefinitionFile,\n"
    "is refused unless --force is given.\n"
    "\n";
// Then check's paragraph, this platform's, and the options.
constexpr const char kUsageOptions[] =
    "\n"
    "  -o, --output FILE    the DLL to write (an earlier one is replaced; never the\n"
    "                       input, nor a folder, device or FIFO)\n"
    "  --machine x64|x86    a 64-bit (PE32+, default) or 32-bit (PE32) DLL\n"
    "  --force              pack the file even when it is no GDF\n"
    "  -h, --help           show this help\n"
    "  --version            show gdfpack's version\n";

}  // namespace

int RunGdfpack(const std::vector<std::string>& arguments) {
  const std::vector<std::string> given(arguments.begin() + (arguments.empty() ? 0 : 1),
                                       arguments.end());
  const std::unique_ptr<gdfpack::CheckPlatform> check = gdfpack::MakeCheckPlatform();
  if (!given.empty() && given.front() == "check") {
    return gdfpack::RunCheck(std::vector<std::string>(given.begin() + 1, given.end()), check.get());
  }
  return gdfpack::RunPack(given, std::string(kUsageTop) + check->Summary() + kUsageOptions);
}
