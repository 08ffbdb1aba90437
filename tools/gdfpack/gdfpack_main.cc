// gdfpack: packs a game's Game Definition Files, box art and icon into a
// resource-only DLL, for the Games Explorer to read; and
// `gdfpack check`, which says what the tool makes of one.
#include "tools/gdfpack/gdfpack_main.h"

#include <memory>

#include "tools/gdfpack/check/check_command.h"
#include "tools/gdfpack/check/check_platform.h"
#include "tools/gdfpack/pack/pack_command.h"

namespace {

constexpr const char kUsageTop[] =
    "Usage: gdfpack GDF.xml [LANG=GDF.xml ...] -o MODULE.dll [--thumbnail [LANG=]IMAGE ...]\n"
    "               [--icon FILE.ico] [--machine x64|x86] [--force]\n"
    "       gdfpack check GDF.xml|MODULE.dll [--folder C:\\GAME\\FOLDER] [--thumbnail IMAGE]\n"
    "                     [--html FILE] [--strict] [--verbose]\n"
    "\n"
    "Packs the GDF binary a game ships: a resource-only DLL holding each GDF,\n"
    "byte for byte, as the resource \"__GDF_XML\" of type \"DATA\" (the plain\n"
    "GDF.xml language neutral, each LANG=GDF.xml in that language), each box art\n"
    "image as \"__GDF_THUMBNAIL\" beside the GDF of its language, and the icon as\n"
    "the icon group \"__ICON_ICO\", as the Games Explorer reads them.  LANG is a\n"
    "Windows locale name (de-DE, pt-BR) or a language ID (0x0407).  A file that\n"
    "is not well-formed XML, or whose root element is not GameDefinitionFile,\n"
    "is refused unless --force is given; so are GDFs whose gameID differ, a\n"
    "thumbnail for a language without a GDF, and an image or icon it cannot read.\n"
    "Exit status: 0 written, 1 the module could not be written, 2 a usage error\n"
    "or a file it cannot use.\n"
    "\n";
// Then check's paragraph, this platform's, and the options.
constexpr const char kUsageOptions[] =
    "\n"
    "  -o, --output FILE    the DLL to write (an earlier one is replaced; never an\n"
    "                       input, nor a folder, device or FIFO)\n"
    "  --thumbnail [LANG=]IMAGE  the box art of the neutral GDF, or of LANG's (BMP,\n"
    "                       GIF, JPEG, PNG or TIFF, stored as it is; 256 x 256 PNG is\n"
    "                       recommended); once per language\n"
    "  --icon FILE.ico      the game's icon\n"
    "  --machine x64|x86    a 64-bit (PE32+, default) or 32-bit (PE32) DLL\n"
    "  --force              pack the files even when they are no GDF\n"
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
