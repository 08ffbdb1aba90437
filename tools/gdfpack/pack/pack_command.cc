/*
 * Runs the pack command: it turns the arguments into one request, reads each named file, and has a
 * resource module built in memory before anything is written. Control goes from ReadRequest to
 * ReadBinary, then to GdfBinaryResources and BuildResourceModule, and last to WriteOutput. The
 * helpers hand back a refusal text, or false with an error text, and the first one ends the run.
 * The output path is compared with an input after that input is read, and with all the inputs
 * again just before the write.
 */
#include "tools/gdfpack/pack/pack_command.h"

#include <cstdio>
#include <stdexcept>

#include "common/version.h"
#include "tools/gdfpack/base/arguments.h"
#include "tools/gdfpack/base/wide_text.h"
#include "tools/gdfpack/pack/gdf_binary.h"
#include "tools/gdfpack/pack/gdf_xml_check.h"
#include "tools/languages/locale_names.h"
#include "tools/gdfpack/pack/pack_files.h"
#include "tools/gdfpack/pack/pe_writer.h"

namespace gdfpack {

namespace {

// These ids link the rows of kPackOptions to the tests on argument.id. kHelp and kVersion are
// handled in ReadRequest, the others in TakeOption.
enum PackOption { kHelp, kVersion, kOutput, kMachine, kForce, kThumbnail, kIcon };

// A new option needs a row here and a case in TakeOption; without the case it would be accepted
// and have no effect.
const std::vector<OptionSpec> kPackOptions = {
    {kHelp, {"-h", "--help"}},
    {kVersion, {"--version"}},
    {kOutput, {"-o", "--output"}, true},
    {kMachine, {"--machine"}, true, true},
    {kForce, {"--force"}},
    {kThumbnail, {"--thumbnail"}, true, true},
    {kIcon, {"--icon"}, true, true},
};

// A file named on the command line, with the language it goes with.
struct LanguageFile {
  // Stays 0 when the argument had no "LANG=" prefix.
  std::uint16_t language = 0;
  std::string path;
};

// An empty `icon` or `output` means "not given". That works because TakeIcon and TakeOutput refuse
// empty names.
struct PackRequest {
  std::vector<LanguageFile> gdfs;
  std::vector<LanguageFile> thumbnails;
  std::string icon;
  std::string output;
  pe_writer::PeMachine machine = pe_writer::PeMachine::kX64;
  bool force = false;
};

// Status 2, like Refusal, but with a pointer to --help, because here the command line itself is at
// fault.
int UsageError(const std::string& message) {
  WriteText(stderr, "gdfpack: " + message + "\nTry 'gdfpack --help'.\n");
  return 2;
}

// A file the command cannot use: nothing is written.
int Refusal(const std::string& message) {
  WriteText(stderr, "gdfpack: " + message + "\n");
  return 2;
}

// Prints just as Refusal does but returns 1, so a script can tell a failed write from unusable
// input.
int Failure(const std::string& message) {
  WriteText(stderr, "gdfpack: " + message + "\n");
  return 1;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// "de-DE=file" names a file in a language; "file" one without.  Text before
// the first "=" that holds a path separator is part of a file name
// ("./a=b.xml").  The refusal, or "".
std::string TakeLanguageFile(const std::string& value, const char* what, LanguageFile* file) {
  const std::size_t equals = value.find('=');
  // For "de-DE=a.xml" the "=" is at 5 and no separator comes before it, so "de-DE" is the
  // language. For "./a=b.xml" the "=" is at 3 and the "/" at 1, so the whole text is the path. A
  // bare "a=b.xml" is read as language "a".
  if (equals == std::string::npos || value.find_first_of("/\\") < equals) {
    file->path = value;
  } else {
    const languages::ParsedLanguage language = languages::ParseLanguage(value.substr(0, equals));
    if (!language.ok()) return Quoted(value) + ": " + language.error;
    file->language = language.id;
    file->path = value.substr(equals + 1);
  }
  // Catches both an empty argument and one such as "de-DE=", where nothing follows the "=".
  if (file->path.empty()) return std::string("the ") + what + " file name is empty";
  return "";
}

// Unlike the output and the icon, the machine may be given more than once: the last one replaces
// those before it. The names match only in lower case.
std::string TakeMachine(const Argument& argument, PackRequest* request) {
  if (argument.kind == Argument::Kind::kMissingValue) return "--machine needs x64 or x86";
  if (argument.value == "x64") {
    request->machine = pe_writer::PeMachine::kX64;
  } else if (argument.value == "x86") {
    request->machine = pe_writer::PeMachine::kX86;
  } else {
    return "unknown machine '" + argument.value + "' (x64 or x86)";
  }
  return "";
}

std::string TakeOutput(const Argument& argument, PackRequest* request) {
  // Tested before the missing value, so "-o a.dll -o" is reported as a second output.
  if (!request->output.empty()) return "the output is given twice";
  if (argument.kind == Argument::Kind::kMissingValue) return argument.name + " needs a file name";
  if (argument.value.empty()) return "the output file name is empty";
  request->output = argument.value;
  return "";
}

std::string TakeThumbnail(const Argument& argument, PackRequest* request) {
  if (argument.kind == Argument::Kind::kMissingValue) {
    return "--thumbnail needs an image ([LANG=]IMAGE)";
  }
  LanguageFile thumbnail;
  const std::string refusal = TakeLanguageFile(argument.value, "thumbnail", &thumbnail);
  // Thumbnails add up in the order given; a refused one leaves the list unchanged.
  if (refusal.empty()) request->thumbnails.push_back(thumbnail);
  return refusal;
}

std::string TakeIcon(const Argument& argument, PackRequest* request) {
  if (argument.kind == Argument::Kind::kMissingValue) return "--icon needs an .ico file";
  if (!request->icon.empty()) return "the icon is given twice";
  if (argument.value.empty()) return "the icon file name is empty";
  request->icon = argument.value;
  return "";
}

// The refusal of the option `argument`, or "" when it is taken.
std::string TakeOption(const Argument& argument, PackRequest* request) {
  switch (argument.id) {
    case kOutput:
      return TakeOutput(argument, request);
    case kMachine:
      return TakeMachine(argument, request);
    case kForce:
      request->force = true;
      return "";
    case kThumbnail:
      return TakeThumbnail(argument, request);
    case kIcon:
      return TakeIcon(argument, request);
  }
  // Reached only by an id without a case above; ReadRequest deals with help and version before it
  // calls this function.
  return "";
}

std::string TakeGdf(const std::string& value, PackRequest* request) {
  LanguageFile gdf;
  const std::string refusal = TakeLanguageFile(value, "input", &gdf);
  if (refusal.empty()) request->gdfs.push_back(gdf);
  return refusal;
}

// What the arguments ask for, read in their order: false when the command
// ends here, with `*status` (help or version shown, or a usage error).
bool ReadRequest(const std::vector<std::string>& arguments, const std::string& usage,
                 PackRequest* request, int* status) {
  // The first refusal ends the loop, so order counts: "--bogus --help" is a usage error, while
  // "--help --bogus" prints the help and exits with 0.
  for (const Argument& argument : ReadArguments(arguments, kPackOptions)) {
    std::string refusal;
    if (argument.kind == Argument::Kind::kUnknown) {
      refusal = "unknown option '" + argument.name + "'";
    } else if (argument.kind == Argument::Kind::kPositional) {
      refusal = TakeGdf(argument.value, request);
    } else if (argument.id == kHelp || argument.id == kVersion) {
      if (argument.id == kHelp) std::fputs(usage.c_str(), stdout);
      if (argument.id == kVersion) std::puts("gdfpack " QUORVANE_RELEASE_TEXT);
      *status = 0;
      return false;
    } else {
      refusal = TakeOption(argument, request);
    }
    if (!refusal.empty()) {
      *status = UsageError(refusal);
      return false;
    }
  }
  // Checked only after the loop, since inputs and output may come in any order, and so that --help
  // works without either.
  if (request->gdfs.empty()) {
    *status = UsageError("no input file");
    return false;
  }
  if (request->output.empty()) {
    *status = UsageError("no output file (-o MODULE.dll)");
    return false;
  }
  return true;
}

// Reads one input file, never the output itself.
bool ReadFile(const std::string& path, const std::string& output, NamedFile* file,
              std::string* error) {
  file->name = path;
  // The read comes first because CheckOutput takes an input it cannot look up as different from
  // the output. A missing input is thus reported by ReadInput.
  return ReadInput(path, &file->bytes, error) && CheckOutput(path, output, error);
}

// One language's GDF, read and checked as the request says.
bool ReadGdf(const PackRequest& request, const LanguageFile& given, LanguageGdf* gdf,
             std::string* error) {
  gdf->language = given.language;
  if (!ReadFile(given.path, request.output, &gdf->file, error)) return false;
  // Comes before the test of `force`, so even --force does not let an empty GDF through.
  if (gdf->file.bytes.empty()) {
    *error = Quoted(given.path) + " is empty: a GDF resource of 0 bytes counts as missing";
    return false;
  }
  // With --force the XML is not looked at, so `hasGameId` and `gameId` keep the values they had
  // before the call.
  if (request.force) return true;
  XmlReading reading;
  if (!CheckGdfXml(gdf->file.bytes, error, &reading)) {
    *error = Quoted(given.path) + ": " + *error + " (--force packs it all the same)";
    return false;
  }
  gdf->hasGameId = reading.hasGameId;
  gdf->gameId = reading.gameId;
  return true;
}

// Every file the request names, read and checked one by one.
bool ReadBinary(const PackRequest& request, GdfBinary* binary, std::string* error) {
  // Goes with the skipped XML check: under --force no game ids are gathered here, so none are
  // required to agree.
  binary->sameGameRequired = !request.force;
  for (const LanguageFile& given : request.gdfs) {
    // The entry is added first and filled in place. A failure leaves it half filled, which does no
    // harm because RunPack then drops the whole binary.
    binary->gdfs.emplace_back();
    if (!ReadGdf(request, given, &binary->gdfs.back(), error)) return false;
  }
  for (const LanguageFile& given : request.thumbnails) {
    binary->thumbnails.push_back({given.language, {}});
    if (!ReadFile(given.path, request.output, &binary->thumbnails.back().file, error)) {
      return false;
    }
  }
  binary->hasIcon = !request.icon.empty();
  // Without an icon this is true at once and no file is opened.
  return !binary->hasIcon || ReadFile(request.icon, request.output, &binary->icon, error);
}

// Every input, checked again just before the write: one may have been
// moved into the output's place meanwhile.
bool OutputStillFree(const PackRequest& request, std::string* error) {
  std::vector<std::string> inputs;
  for (const LanguageFile& gdf : request.gdfs) inputs.push_back(gdf.path);
  for (const LanguageFile& thumbnail : request.thumbnails) inputs.push_back(thumbnail.path);
  if (!request.icon.empty()) inputs.push_back(request.icon);
  for (const std::string& input : inputs) {
    if (!CheckOutput(input, request.output, error)) return false;
  }
  return true;
}

}  // namespace

// The order matters: all reading, checking and building is done before WriteOutput, so any status
// 2 is returned with the output path untouched.
int RunPack(const std::vector<std::string>& arguments, const std::string& usage) {
  PackRequest request;
  int status = 0;
  if (!ReadRequest(arguments, usage, &request, &status)) return status;

  GdfBinary binary;
  std::vector<pe_writer::ResourceEntry> entries;
  std::string error;
  if (!ReadBinary(request, &binary, &error)) return Refusal(error);
  if (!GdfBinaryResources(binary, &entries, &error)) return Refusal(error);
  std::string module;
  // The builder reports by exception what the other steps report by return value; it is turned
  // into the same refusal here.
  try {
    module = pe_writer::BuildResourceModule(entries, request.machine);
  } catch (const std::exception& e) {
    return Refusal(e.what());
  }
  // Reading and building take time, so the answers CheckOutput gave in ReadFile may be out of date
  // by now.
  if (!OutputStillFree(request, &error)) return Refusal(error);
  if (!WriteOutput(request.output, module, &error)) return Failure(error);
  return 0;
}

}  // namespace gdfpack
