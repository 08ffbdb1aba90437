// `gdfpack check`'s command, the same on every platform: its arguments,
// the file read and checked, the folder's own problems, and the problem
// list; what lies between is the platform's (check_platform.h).
#include "tools/gdfpack/check/check_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/path_buffer.h"
#include "tools/gdfpack/base/arguments.h"
#include "tools/gdfpack/pack/gdf_xml_check.h"
#include "tools/gdfpack/pack/pack_files.h"
#include "tools/gdfpack/pack/pe_writer.h"
#include "tools/gdfpack/check/gdf_warnings.h"
#include "tools/gdfpack/check/language_report.h"

namespace gdfpack {

namespace {

constexpr const char kDefaultFolder[] = "C:\\Games\\Game";

enum CheckOption { kHelp, kVerbose, kFolder, kThumbnail, kHtml, kStrict, kPerUser };

const std::vector<OptionSpec> kCheckOptions = {
    {kHelp, {"-h", "--help"}},     {kVerbose, {"--verbose", "-v"}},
    {kFolder, {"--folder"}, true}, {kThumbnail, {"--thumbnail"}, true},
    {kHtml, {"--html"}, true},     {kStrict, {"--strict"}},
    {kPerUser, {"--per-user"}},
};

// "gdfpack check: MESSAGE" on standard error; 2, the status of unusable input.
int Unusable(const std::string& message) {
  WriteText(stderr, "gdfpack check: " + message + "\n");
  return 2;
}

bool IsModule(const std::string& bytes) {
  return bytes.size() >= 2 && bytes.compare(0, 2, "MZ") == 0;
}

// The install directory as the tool forms it from its current directory:
// a separator added where it fits in the path buffer.
WideText ToolInstallDirectory(const WideText& folder) {
  if (folder.size() + 1 < kPathBufferSize) return folder + W("\\");
  return folder;
}

// Takes an option's value once: the refusal of a second one, or "".
std::string TakeOnce(const std::string& option, const std::string& value, std::string* into) {
  if (!into->empty()) return option + " is given twice";
  if (value.empty()) return option + " needs a value";
  *into = value;
  return "";
}

// What an option that takes a value needs, when it is missing.
std::string MissingValue(int id) {
  switch (id) {
    case kFolder:
      return "--folder needs a Windows folder (C:\\...)";
    case kThumbnail:
      return "--thumbnail needs the box art's image file";
    default:
      return "--html needs the page's file (report.html)";
  }
}

// The refusal of one argument, or "" when it is taken into `request`.
std::string TakeArgument(const Argument& argument, bool* folderGiven, CheckRequest* request) {
  switch (argument.kind) {
    case Argument::Kind::kUnknown:
      return "unknown option '" + argument.name + "'";
    case Argument::Kind::kPositional:
      if (!request->file.empty()) return "more than one file";
      request->file = argument.value;
      return "";
    case Argument::Kind::kMissingValue:
      return MissingValue(argument.id);
    case Argument::Kind::kOption:
      break;
  }
  switch (argument.id) {
    case kVerbose:
      request->verbose = true;
      break;
    case kStrict:
      request->strict = true;
      break;
    case kPerUser:
      request->perUser = true;
      break;
    case kThumbnail:
      return TakeOnce("--thumbnail", argument.value, &request->thumbnailFile);
    case kHtml:
      return TakeOnce("--html", argument.value, &request->htmlFile);
    case kFolder:
      if (*folderGiven) return "--folder is given twice";
      *folderGiven = true;
      request->folder = argument.value;
      break;
  }
  return "";
}

// The arguments read in their order: false when the check ends here, with
// `*status` (help shown, or unusable arguments).
bool ReadRequest(const std::vector<std::string>& arguments, const CheckPlatform& platform,
                 CheckRequest* request, int* status) {
  request->folder = kDefaultFolder;
  bool folderGiven = false;
  for (const Argument& argument : ReadArguments(arguments, kCheckOptions)) {
    if (argument.kind == Argument::Kind::kOption && argument.id == kHelp) {
      platform.PrintHelp();
      *status = 0;
      return false;
    }
    const std::string refusal = TakeArgument(argument, &folderGiven, request);
    if (!refusal.empty()) {
      *status = Unusable(refusal);
      return false;
    }
  }
  std::string why;
  if (request->file.empty()) {
    *status = Unusable("no file (gdfpack check GDF.xml|MODULE.dll)");
  } else if (!request->htmlFile.empty() && !platform.CanDrawPage(&why)) {
    *status = Unusable(why);
  } else if (request->perUser && !platform.CanPreviewPerUser(&why)) {
    *status = Unusable(why);
  } else {
    return true;
  }
  return false;
}

// The module packed from a GDF file and its box art, if any: what an
// installer would ship of it.
bool ModuleOfGdf(const std::string& gdf, const std::string& thumbnail, CheckRequest* request,
                 std::string* error) {
  std::vector<pe_writer::ResourceEntry> entries = {{u"DATA", u"__GDF_XML", gdf}};
  if (!request->thumbnailFile.empty()) entries.push_back({u"DATA", u"__GDF_THUMBNAIL", thumbnail});
  try {
    request->module = pe_writer::BuildResourceModule(entries, pe_writer::PeMachine::kX64);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  request->resources.gdfs = {{0, gdf}};
  if (!request->thumbnailFile.empty()) request->resources.thumbnails = {{0, thumbnail}};
  return true;
}

// The GDF of a module, the one the tool's loader takes, and every
// language's resources.
bool ReadModuleGiven(const CheckPlatform& platform, const std::string& bytes, CheckRequest* request,
                     std::string* gdf, std::string* error) {
  const std::string& file = request->file;
  if (!request->thumbnailFile.empty()) {
    *error = "--thumbnail is for a GDF file: '" + file +
             "' is a module, which holds its own "
             "box art";
    return false;
  }
  if (!platform.GdfOfModule(bytes, gdf) ||
      !platform.ResourcesOfModule(bytes, &request->resources)) {
    *error = "'" + file + "' is a module without a GDF (resource DATA/__GDF_XML)";
    return false;
  }
  request->module = bytes;
  request->moduleGiven = true;
  return true;
}

// The module to check: the file itself when it is one, else one packed
// from the GDF it holds (and the box art given).  False with `error` when
// the file is no use.
bool ReadModule(const CheckPlatform& platform, CheckRequest* request, std::string* error) {
  const std::string& file = request->file;
  std::string bytes;
  if (!ReadInput(file, &bytes, error)) return false;
  std::string gdf = bytes;
  if (IsModule(bytes)) {
    if (!ReadModuleGiven(platform, bytes, request, &gdf, error)) return false;
  } else if (gdf.empty()) {
    *error = "'" + file + "' is empty";
    return false;
  }
  if (!CheckGdfXml(gdf, error)) {
    *error = "'" + file + "': " + *error;
    return false;
  }
  if (request->moduleGiven) return true;
  std::string thumbnail;
  if (!request->thumbnailFile.empty() && !ReadInput(request->thumbnailFile, &thumbnail, error)) {
    return false;
  }
  return ModuleOfGdf(gdf, thumbnail, request, error);
}

// The install folder's own problems: a module path that does not fit
// changes everything.
void FolderProblems(const WideText& gameFolder, std::vector<GdfProblem>* problems,
                    bool* moduleFits) {
  const std::size_t modulePathLength = gameFolder.size() + std::strlen("\\game_gdf.dll");
  const bool folderFits = gameFolder.size() < kPathBufferSize;
  *moduleFits = modulePathLength < kPathBufferSize;
  if (!folderFits) {
    problems->push_back({"the install folder",
                         "has " + std::to_string(gameFolder.size()) +
                             " characters: the tool cannot read a current directory longer "
                             "than 259 characters, and then registers nothing (exit status 1); "
                             "install into a shorter folder"});
  } else if (!*moduleFits) {
    problems->push_back(
        {"the module path", "(the install folder and \\game_gdf.dll) has " +
                                std::to_string(modulePathLength) +
                                " characters, more than the tool's path buffer holds (259): "
                                "the tool cannot use it as it is; install into a folder of at "
                                "most 246 characters"});
  }
}

// The module's signature, and its line in the report.
std::string SignatureLine(const CheckPlatform& platform, CheckRequest* request) {
  if (!request->moduleGiven) {
    return "Signature: none: a GDF file; the module packed from it is not signed.\n";
  }
  request->signature = platform.SignatureOf(request->module);
  switch (request->signature) {
    case ModuleSignature::kNotSigned:
      return "Signature: none: the module is not signed.\n";
    case ModuleSignature::kSigned:
      return "Signature: the module is signed (Authenticode; whether Windows trusts its "
             "certificate is not checked here).\n";
    case ModuleSignature::kDamaged:
      break;
  }
  return "Signature: damaged: the module names a certificate table in which Windows finds no "
         "signature; sign it again.\n";
}

// A language's GDF that no reader can use: the Games Explorer of a player
// of that language cannot show the game.
void UnreadableLanguages(const std::vector<LanguageEntry>& entries,
                         std::vector<GdfProblem>* problems) {
  for (const LanguageEntry& entry : entries) {
    if (entry.readable) continue;
    problems->push_back({"the " + LanguageLabel(entry.language) + " GDF",
                         "cannot be read (" + OneLine(entry.unreadable) +
                             "): the Games Explorer of a player whose Windows is in " +
                             LanguageLabel(entry.player) +
                             " cannot read the game from it; correct it"});
  }
}

// The problem list and what follows it; the exit status (`warned`: there
// are warnings, and --strict counts them).
int Report(const CheckPlatform& platform, const CheckFindings& findings, bool warned) {
  if (findings.shape == GameTasksShape::kNoGameTasks) {
    std::fputs(
        "The GDF has no GameTasks element: the tool makes no task shortcuts (the "
        "installer makes its own) and shows no message box.\n",
        stdout);
  }
  if (findings.problems.empty()) {
    WriteText(stdout, findings.noProblems + "\n");
  } else {
    WriteText(stdout, findings.problemsHeading + "\n");
    for (const GdfProblem& problem : findings.problems) {
      WriteText(stdout, "  " + problem.task + " " + problem.what + "\n");
    }
  }
  platform.PrintAfterProblems();
  // Standard output, also as the platform's part wrote it (C++ streams
  // write through it).
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "gdfpack check: cannot write the report: %s\n", std::strerror(errno));
    return 2;
  }
  return findings.problems.empty() && !warned ? 0 : 1;
}

}  // namespace

int RunCheck(const std::vector<std::string>& arguments, CheckPlatform* platform) {
  CheckRequest request;
  int status = 0;
  if (!ReadRequest(arguments, *platform, &request, &status)) return status;
  std::string error;
  if (!ReadModule(*platform, &request, &error)) return Unusable(error);
  if (!request.htmlFile.empty() && !CheckOutput(request.file, request.htmlFile, &error)) {
    return Unusable(error);
  }
  request.gameFolder = Wide(request.folder);
  request.installDirectory = ToolInstallDirectory(request.gameFolder);
  request.languages = ReadLanguages(request.resources);

  CheckFindings findings;
  FolderProblems(request.gameFolder, &findings.problems, &request.moduleFits);
  if (!platform->Examine(request, &findings, &error)) return Unusable(error);
  UnreadableLanguages(request.languages, &findings.problems);
  const std::string signature = SignatureLine(*platform, &request);
  const std::vector<GdfWarning> warnings = FindWarnings(
      {request.languages, request.moduleGiven, request.signature == ModuleSignature::kSigned});
  WriteText(stdout,
            DescribeLanguages(request.languages) + "\n" + signature + DescribeWarnings(warnings));
  if (!request.htmlFile.empty()) {
    if (!platform->WritePage(request, findings, warnings, &error)) return Unusable(error);
    WriteText(stdout, "Page: " + request.htmlFile + "\n");
  }
  return Report(*platform, findings, request.strict && !warnings.empty());
}

}  // namespace gdfpack
