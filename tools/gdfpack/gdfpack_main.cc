// gdfpack: packs a Game Definition File into a resource-only DLL, as
// resource "__GDF_XML" of type "DATA", for the Games Explorer to read.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/version.h"
#include "tools/gdfpack/check_command.h"
#include "tools/gdfpack/check_platform.h"
#include "tools/gdfpack/gdfpack_main.h"
#include "tools/gdfpack/gdf_xml_check.h"
#include "tools/gdfpack/pack_files.h"
#include "tools/gdfpack/pe_writer.h"
#include "tools/gdfpack/wide_text.h"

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
// Then check's paragraph, this platform's (kCheckSummary), and the options.
constexpr const char kUsageOptions[] =
    "\n"
    "  -o, --output FILE    the DLL to write (an earlier one is replaced; never the\n"
    "                       input, nor a folder, device or FIFO)\n"
    "  --machine x64|x86    a 64-bit (PE32+, default) or 32-bit (PE32) DLL\n"
    "  --force              pack the file even when it is no GDF\n"
    "  -h, --help           show this help\n"
    "  --version            show gdfpack's version\n";

struct Options {
  std::string input;
  std::string output;
  pe_writer::PeMachine machine = pe_writer::PeMachine::kX64;
  bool force = false;
};

int UsageError(const std::string& message) {
  gdfpack::WriteText(stderr, "gdfpack: " + message + "\nTry 'gdfpack --help'.\n");
  return 2;
}

int Failure(const std::string& message) {
  gdfpack::WriteText(stderr, "gdfpack: " + message + "\n");
  return 1;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

int RunGdfpack(const std::vector<std::string>& argv) {
  const int argc = static_cast<int>(argv.size());
  if (argc > 1 && argv[1] == "check") {
    return gdfpack::RunCheck(std::vector<std::string>(argv.begin() + 2, argv.end()));
  }
  Options options;
  bool haveInput = false;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsageTop, stdout);
      std::fputs(gdfpack::kCheckSummary, stdout);
      std::fputs(kUsageOptions, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("gdfpack " QUORVANE_RELEASE_TEXT);
      return 0;
    }
    if (arg == "-o" || arg == "--output") {
      if (haveOutput) return UsageError("the output is given twice");
      if (!value(&options.output)) return UsageError(std::string(arg) + " needs a file name");
      if (options.output.empty()) return UsageError("the output file name is empty");
      haveOutput = true;
    } else if (arg == "--machine" || arg.rfind("--machine=", 0) == 0) {
      std::string machine;
      if (arg == "--machine") {
        if (!value(&machine)) return UsageError("--machine needs x64 or x86");
      } else {
        machine = std::string(arg.substr(10));
      }
      if (machine == "x64") {
        options.machine = pe_writer::PeMachine::kX64;
      } else if (machine == "x86") {
        options.machine = pe_writer::PeMachine::kX86;
      } else {
        return UsageError("unknown machine '" + machine + "' (x64 or x86)");
      }
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      if (haveInput) return UsageError("more than one input file");
      if (arg.empty()) return UsageError("the input file name is empty");
      options.input = std::string(arg);
      haveInput = true;
    }
  }
  if (!haveInput) return UsageError("no input file");
  if (!haveOutput) return UsageError("no output file (-o MODULE.dll)");

  std::string gdf;
  std::string error;
  if (!gdfpack::ReadInput(options.input, &gdf, &error)) return Failure(error);
  if (!gdfpack::CheckOutput(options.input, options.output, &error)) return Failure(error);
  if (gdf.empty()) {
    return Failure(Quoted(options.input) +
                   " is empty: a GDF resource of 0 bytes counts as missing");
  }
  if (!options.force && !gdfpack::CheckGdfXml(gdf, &error)) {
    return Failure(Quoted(options.input) + ": " + error + " (--force packs it all the same)");
  }

  std::string module;
  try {
    module = pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", gdf}}, options.machine);
  } catch (const std::exception& e) {
    return Failure(e.what());
  }
  // Checked again just before the write: the input may have been moved
  // into place meanwhile.
  if (!gdfpack::CheckOutput(options.input, options.output, &error)) return Failure(error);
  if (!gdfpack::WriteOutput(options.output, module, &error)) return Failure(error);
  return 0;
}
