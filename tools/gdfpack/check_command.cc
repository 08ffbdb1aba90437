// `gdfpack check`'s command, the same on every platform: its arguments,
// the file read and checked, the folder's own problems, and the problem
// list; what lies between is the platform's (check_platform.h).
#include "tools/gdfpack/check_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/path_buffer.h"
#include "tools/gdfpack/check_platform.h"
#include "tools/gdfpack/gdf_xml_check.h"
#include "tools/gdfpack/pack_files.h"
#include "tools/gdfpack/pe_writer.h"

namespace gdfpack {

namespace {

constexpr const char kDefaultFolder[] = "C:\\Games\\Game";

bool IsModule(const std::string& bytes) {
  return bytes.size() >= 2 && bytes.compare(0, 2, "MZ") == 0;
}

// The install directory as the tool forms it from its current directory:
// a separator added where it fits in the path buffer.
WideText ToolInstallDirectory(const WideText& folder) {
  if (folder.size() + 1 < kPathBufferSize) return folder + W("\\");
  return folder;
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

}  // namespace

int Unusable(const std::string& message) {
  WriteText(stderr, "gdfpack check: " + message + "\n");
  return 2;
}

int RunCheck(const std::vector<std::string>& arguments) {
  CheckRequest request;
  request.folder = kDefaultFolder;
  bool folderGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "-h" || arg == "--help") {
      PrintCheckHelp();
      return 0;
    }
    if (arg == "--verbose" || arg == "-v") {
      request.verbose = true;
    } else if (arg == "--folder") {
      if (i + 1 >= arguments.size()) return Unusable("--folder needs a Windows folder (C:\\...)");
      if (folderGiven) return Unusable("--folder is given twice");
      folderGiven = true;
      request.folder = arguments[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Unusable("unknown option '" + arg + "'");
    } else if (!request.file.empty()) {
      return Unusable("more than one file");
    } else {
      request.file = arg;
    }
  }
  const std::string& file = request.file;
  if (file.empty()) return Unusable("no file (gdfpack check GDF.xml|MODULE.dll)");

  std::string bytes;
  std::string error;
  if (!ReadInput(file, &bytes, &error)) return Unusable(error);
  std::string gdf = bytes;
  if (IsModule(bytes)) {
    if (!GdfOfModule(file, bytes, &gdf)) {
      return Unusable("'" + file + "' is a module without a GDF (resource DATA/__GDF_XML)");
    }
    request.module = bytes;
    request.moduleGiven = true;
  } else if (gdf.empty()) {
    return Unusable("'" + file + "' is empty");
  }
  if (!CheckGdfXml(gdf, &error)) return Unusable("'" + file + "': " + error);
  if (request.module.empty()) {
    try {
      request.module = pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", gdf}},
                                                      pe_writer::PeMachine::kX64);
    } catch (const std::exception& e) {
      return Unusable(e.what());
    }
  }
  request.gameFolder = Wide(request.folder);
  request.installDirectory = ToolInstallDirectory(request.gameFolder);

  CheckFindings findings;
  FolderProblems(request.gameFolder, &findings.problems, &request.moduleFits);
  const int ended = Examine(request, &findings);
  if (ended >= 0) return ended;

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
  PrintAfterProblems();
  // Standard output, also as the platform's part wrote it (C++ streams
  // write through it).
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "gdfpack check: cannot write the report: %s\n", std::strerror(errno));
    return 2;
  }
  return findings.problems.empty() ? 0 : 1;
}

}  // namespace gdfpack
