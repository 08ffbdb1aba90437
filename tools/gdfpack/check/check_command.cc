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

namespace gdfpack {

namespace {

constexpr const char kDefaultFolder[] = "C:\\Games\\Game";

enum CheckOption { kHelp, kVerbose, kFolder };

const std::vector<OptionSpec> kCheckOptions = {
    {kHelp, {"-h", "--help"}},
    {kVerbose, {"--verbose", "-v"}},
    {kFolder, {"--folder"}, true},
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
      return "--folder needs a Windows folder (C:\\...)";
    case Argument::Kind::kOption:
      break;
  }
  if (argument.id == kVerbose) request->verbose = true;
  if (argument.id == kFolder) {
    if (*folderGiven) return "--folder is given twice";
    *folderGiven = true;
    request->folder = argument.value;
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
  if (request->file.empty()) {
    *status = Unusable("no file (gdfpack check GDF.xml|MODULE.dll)");
    return false;
  }
  return true;
}

// The module to check: the file itself when it is one, else one packed
// from the GDF it holds.  False with `error` when the file is no use.
bool ReadModule(const CheckPlatform& platform, CheckRequest* request, std::string* error) {
  const std::string& file = request->file;
  std::string bytes;
  if (!ReadInput(file, &bytes, error)) return false;
  std::string gdf = bytes;
  if (IsModule(bytes)) {
    if (!platform.GdfOfModule(bytes, &gdf)) {
      *error = "'" + file + "' is a module without a GDF (resource DATA/__GDF_XML)";
      return false;
    }
    request->module = bytes;
    request->moduleGiven = true;
  } else if (gdf.empty()) {
    *error = "'" + file + "' is empty";
    return false;
  }
  XmlReading reading;
  if (!CheckGdfXml(gdf, error, &reading)) {
    *error = "'" + file + "': " + *error;
    return false;
  }
  request->declaresRating = reading.hasRating;
  if (!request->module.empty()) return true;
  try {
    request->module =
        pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", gdf}}, pe_writer::PeMachine::kX64);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  return true;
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

// Whether the module is signed, and what an unsigned one costs the game.
void ReportSignature(const CheckPlatform& platform, const CheckRequest& request) {
  ModuleSignature signature = ModuleSignature::kNotSigned;
  std::string line = "Signature: none: a GDF file; the module packed from it is not signed.\n";
  if (request.moduleGiven) {
    signature = platform.SignatureOf(request.module);
    switch (signature) {
      case ModuleSignature::kNotSigned:
        line = "Signature: none: the module is not signed.\n";
        break;
      case ModuleSignature::kSigned:
        line =
            "Signature: the module is signed (Authenticode; whether Windows trusts its "
            "certificate is not checked here).\n";
        break;
      case ModuleSignature::kDamaged:
        line =
            "Signature: damaged: the module names a certificate table in which Windows finds no "
            "signature; sign it again.\n";
        break;
    }
  }
  WriteText(stdout, line);
  if (request.declaresRating && signature != ModuleSignature::kSigned) {
    WriteText(stdout,
              "Warning: the GDF declares a rating and the module is not signed: Games Explorer "
              "ignores ratings information in unsigned files, and parental controls with it; "
              "sign the module with a trusted certificate (docs/signing.md).\n");
  }
}

// The problem list and what follows it; the exit status.
int Report(const CheckPlatform& platform, const CheckFindings& findings) {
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
  return findings.problems.empty() ? 0 : 1;
}

}  // namespace

int RunCheck(const std::vector<std::string>& arguments, CheckPlatform* platform) {
  CheckRequest request;
  int status = 0;
  if (!ReadRequest(arguments, *platform, &request, &status)) return status;
  std::string error;
  if (!ReadModule(*platform, &request, &error)) return Unusable(error);
  request.gameFolder = Wide(request.folder);
  request.installDirectory = ToolInstallDirectory(request.gameFolder);

  CheckFindings findings;
  FolderProblems(request.gameFolder, &findings.problems, &request.moduleFits);
  if (!platform->Examine(request, &findings, &error)) return Unusable(error);
  ReportSignature(*platform, request);
  return Report(*platform, findings);
}

}  // namespace gdfpack
