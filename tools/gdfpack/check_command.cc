#include "tools/gdfpack/check_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/path_buffer.h"
#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/file_path.h"
#include "standin/loader/pe_image.h"
#include "tools/gdfpack/edition_preview.h"
#include "tools/gdfpack/gdf_problems.h"
#include "tools/gdfpack/gdf_xml_check.h"
#include "tools/gdfpack/pack_files.h"
#include "tools/gdfpack/pe_writer.h"

namespace gdfpack {

namespace {

namespace fs = std::filesystem;

constexpr const char kDefaultFolder[] = "C:\\Games\\Game";

int Unusable(const std::string& message) {
  std::fprintf(stderr, "gdfpack check: %s\n", message.c_str());
  return 2;
}

// The native quorvane built beside this gdfpack.
std::string ToolBesideUs() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return (self.parent_path() / "quorvane").string();
}

bool IsModule(const std::string& bytes) {
  return bytes.size() >= 2 && bytes.compare(0, 2, "MZ") == 0;
}

// Whether a module's bytes are a 32-bit (x86) image.
bool IsX86Module(const std::string& module) {
  standin::PeImage image;
  return image.Parse(module) && image.machine() == 0x014C;  // IMAGE_FILE_MACHINE_I386
}

// The GDF resource of a module's bytes; false when there is none.
bool GdfOfModule(const std::string& module, std::string* gdf) {
  standin::PeImage image;
  standin::ResourceLocation location;
  if (!image.Parse(module) ||
      image.FindResource(standin::ResourceKey::Text(u"DATA"),
                         standin::ResourceKey::Text(u"__GDF_XML"),
                         &location) != standin::ResourceLookup::kFound ||
      location.size == 0) {
    return false;
  }
  *gdf = module.substr(location.offset, location.size);
  return true;
}

// The shortcuts a run left, each as its path below the game's task folder
// (PlayTasks\0\Play.lnk), letter case folded as Windows compares names.
std::unordered_set<std::u16string> MadeBelowTheGame(const EditionPreview& preview) {
  std::unordered_set<std::u16string> made;
  const std::u16string marker = u"\\GameExplorer\\";
  for (const standin::ShortcutFile& shortcut : preview.shortcuts) {
    const std::size_t root = shortcut.path.find(marker);
    if (root == std::u16string::npos) continue;
    const std::size_t below = shortcut.path.find(u'\\', root + marker.size());
    if (below == std::u16string::npos) continue;
    made.insert(standin::FoldCase(shortcut.path.substr(below + 1)));
  }
  return made;
}

void PrintPreview(const EditionPreview& preview, bool verbose) {
  std::cout << standin::EditionName(preview.edition) << ": " << MechanismText(preview.mechanism)
            << "; ";
  if (preview.exitStatus >= 0) {
    std::cout << "exit status " << preview.exitStatus << "\n";
  } else {
    std::cout << "killed by signal " << preview.signal << "\n";
  }
  if (verbose) {
    std::cout << "  the tool's log (-log):\n";
    std::istringstream lines(preview.log);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty()) std::cout << "    " << line << "\n";
    }
  }
  for (const std::string& box : preview.messageBoxes) {
    std::cout << "  message box  " << box << "\n";
  }
  if (preview.explorerTasksShown) {
    std::cout << standin::DescribeExplorerTasks(preview.explorerTasks, 2);
  }
  if (preview.shortcuts.empty()) std::cout << "  (no shortcuts)\n";
  for (const standin::ShortcutFile& shortcut : preview.shortcuts) {
    std::cout << "  " << standin::Utf16ToUtf8(shortcut.path) << "\n"
              << standin::DescribeShortcutFile(shortcut);
  }
}

// Why a run ended as it did, when it failed or registered nothing; empty
// when it went well.
std::string RunFailure(const EditionPreview& preview) {
  if (preview.exitStatus < 0) {
    const char* name = strsignal(preview.signal);
    return "its run was killed by signal " + std::to_string(preview.signal) + " (" +
           (name ? name : "unknown") +
           "): not the GDF's doing, but the preview is incomplete; check again";
  }
  if (preview.diskFull) {
    return "its run failed with no space left on the disk of the temporary folder (TMPDIR): "
           "not the GDF's doing; free some space, or set TMPDIR to another disk, and check "
           "again";
  }
  const std::string status = "exit status " + std::to_string(preview.exitStatus);
  if (preview.mechanism == Mechanism::kNothing) {
    switch (static_cast<HRESULT>(preview.explorerVerdict)) {
      case CO_E_CLASSSTRING:
        return "the game is not registered (" + status +
               "): the Games Explorer refuses its gameID, which must be a GUID in braces, "
               "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, with nothing before or after it";
      case E_NOINTERFACE:
        return "the game is not registered (" + status +
               "): the Games Explorer finds no GameDefinition element as the first child of "
               "GameDefinitionFile (a comment or another element before it hides it); put "
               "GameDefinition first";
      case S_OK:
        return "the game is not registered (" + status +
               "); the tool's log says why (gdfpack check --verbose)";
      default: {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(preview.explorerVerdict));
        return "the game is not registered (" + status + "): the Games Explorer refuses it (" +
               code + "); the tool's log says more (gdfpack check --verbose)";
      }
    }
  }
  if (preview.exitStatus != 0) {
    return "the game is registered, but the tool exits with " + status +
           ", which an installer takes for a failure; the tool's log says why (gdfpack check "
           "--verbose)";
  }
  return "";
}

// The install directory as the tool forms it from its current directory:
// a separator added where it fits in the path buffer.
std::u16string ToolInstallDirectory(const std::u16string& folder) {
  if (folder.size() + 1 < kPathBufferSize) return folder + u"\\";
  return folder;
}

}  // namespace

int RunCheck(const std::vector<std::string>& arguments) {
  std::string file;
  std::string folder = kDefaultFolder;
  bool verbose = false;
  bool folderGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "-h" || arg == "--help") {
      std::string editions;
      for (standin::Edition edition : kPreviewedEditions) {
        editions += std::string(editions.empty() ? "" : ", ") + standin::EditionName(edition);
      }
      std::cout
          << "Usage: gdfpack check GDF.xml|MODULE.dll [--folder C:\\GAME\\FOLDER] [--verbose]\n"
             "Runs the native quorvane on a fresh simulated machine of each edition\n"
             "("
          << editions
          << ") with the GDF installed in the folder (default\n"
             "C:\\Games\\Game), shows what each run made, then every run that fails or\n"
             "registers nothing and every task the tool loses or changes.\n"
             "--verbose also prints each run's own log (quorvane -log).\n"
             "The machines are made below $TMPDIR (default /tmp) and removed, also when\n"
             "the check is interrupted.\n"
             "Exit status: 0 none, 1 some, 2 a file that cannot be used.\n";
      return 0;
    }
    if (arg == "--verbose" || arg == "-v") {
      verbose = true;
    } else if (arg == "--folder") {
      if (i + 1 >= arguments.size()) return Unusable("--folder needs a Windows folder (C:\\...)");
      if (folderGiven) return Unusable("--folder is given twice");
      folderGiven = true;
      folder = arguments[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Unusable("unknown option '" + arg + "'");
    } else if (!file.empty()) {
      return Unusable("more than one file");
    } else {
      file = arg;
    }
  }
  if (file.empty()) return Unusable("no file (gdfpack check GDF.xml|MODULE.dll)");

  std::string bytes;
  std::string error;
  if (!ReadInput(file, &bytes, &error)) return Unusable(error);
  std::string gdf = bytes;
  std::string module;
  if (IsModule(bytes)) {
    if (!GdfOfModule(bytes, &gdf)) {
      return Unusable("'" + file + "' is a module without a GDF (resource DATA/__GDF_XML)");
    }
    module = bytes;
  } else if (gdf.empty()) {
    return Unusable("'" + file + "' is empty");
  }
  if (!CheckGdfXml(gdf, &error)) return Unusable("'" + file + "': " + error);
  if (module.empty()) {
    try {
      module = pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", gdf}},
                                              pe_writer::PeMachine::kX64);
    } catch (const std::exception& e) {
      return Unusable(e.what());
    }
  }
  const std::string quorvane = ToolBesideUs();
  if (quorvane.empty() || access(quorvane.c_str(), X_OK) != 0) {
    return Unusable("the native quorvane is not beside gdfpack (" + quorvane + ")");
  }
  const std::u16string gameFolder = standin::Utf8ToUtf16(folder);
  if (gameFolder.size() < 3 || (gameFolder[0] != u'C' && gameFolder[0] != u'c') ||
      gameFolder[1] != u':' || gameFolder[2] != u'\\') {
    return Unusable("--folder must be a folder on drive C: (C:\\...)");
  }

  // A 32-bit module ships with the x86 quorvane.exe, which 64-bit Windows
  // runs under WOW64 (Program Files is then C:\Program Files (x86)).
  const bool wow64 = IsX86Module(module);
  std::cout << "What " << file << " gives when quorvane installs it from " << folder
            << (wow64 ? " (a 32-bit module: each edition a fresh simulated 64-bit machine running "
                        "the x86 quorvane.exe under WOW64):\n\n"
                      : " (each edition a fresh simulated machine):\n\n");
  std::cout.flush();

  // Everything the check makes is below one folder of TMPDIR, removed on
  // every way out, an interruption included.
  CatchInterruptions();
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp");
  pattern += "/gdfpack-check-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    return Unusable("cannot make a temporary folder below " +
                    pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno));
  }
  const std::string scratch = pattern;
  auto removeScratch = [&scratch] {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  };

  std::vector<EditionPreview> previews;
  GdfWalk walk;
  bool walked = false;
  std::string walkError;
  const std::u16string installDirectory = ToolInstallDirectory(gameFolder);
  // The first edition's machine also serves the tool's task walk.
  auto walkThere = [&](const std::u16string& modulePath) {
    // A folder Windows refuses is the folder's fault, not the GDF's.
    standin::ResolvedFilePath resolved;
    if (standin::ResolveFilePath(modulePath, &resolved) != ERROR_SUCCESS) {
      walkError = "--folder '" + folder +
                  "': Windows refuses a name on that path (one with < > | ? * \" : or a control "
                  "character, or a device's name); choose another folder";
      return;
    }
    walked = FindGdfProblems(modulePath.c_str(), installDirectory.c_str(), &walk, &walkError);
  };
  const bool made = PreviewEditions(module, gameFolder, quorvane, scratch, wow64, verbose,
                                    walkThere, &previews, &error);
  removeScratch();
  if (Interrupted()) EndWithTheInterruption();
  if (!made) return Unusable(error);
  if (!walked) return Unusable(walkError);
  for (const EditionPreview& preview : previews) {
    PrintPreview(preview, verbose);
    std::cout << "\n";
  }

  std::vector<GdfProblem> problems;
  // The folder first: a module path that does not fit changes everything.
  const std::size_t modulePathLength = gameFolder.size() + std::strlen("\\game_gdf.dll");
  const bool folderFits = gameFolder.size() < kPathBufferSize;
  const bool moduleFits = modulePathLength < kPathBufferSize;
  if (!folderFits) {
    problems.push_back({"the install folder",
                        "has " + std::to_string(gameFolder.size()) +
                            " characters: the tool cannot read a current directory longer "
                            "than 259 characters, and then registers nothing (exit status 1); "
                            "install into a shorter folder"});
  } else if (!moduleFits) {
    problems.push_back(
        {"the module path", "(the install folder and \\game_gdf.dll) has " +
                                std::to_string(modulePathLength) +
                                " characters, more than the tool's path buffer holds (259): "
                                "the tool cannot use it as it is; install into a folder of at "
                                "most 246 characters"});
  }

  // Each run that failed or registered nothing, editions with the same
  // cause on one line.
  std::vector<std::pair<std::string, std::string>> failures;  // cause, editions
  for (const EditionPreview& preview : previews) {
    const std::string cause = RunFailure(preview);
    if (cause.empty()) continue;
    auto same = std::find_if(failures.begin(), failures.end(),
                             [&cause](const auto& failure) { return failure.first == cause; });
    const std::string name = standin::EditionName(preview.edition);
    if (same == failures.end()) {
      failures.push_back({cause, name});
    } else {
      same->second += ", " + name;
    }
  }
  for (const auto& [cause, editions] : failures)
    problems.push_back({"on " + editions + ":", cause});
  problems.insert(problems.end(), walk.problems.begin(), walk.problems.end());

  // A shortcut the walk hands on but the run on the first edition (the
  // tool's own shortcuts) did not leave: its save failed.  Not asked when
  // that run failed as a whole, or the module path does not fit: the tasks
  // are not to blame then.
  const EditionPreview& own = previews.front();
  if (moduleFits && RunFailure(own).empty()) {
    const std::unordered_set<std::u16string> made = MadeBelowTheGame(own);
    for (const ExpectedShortcut& shortcut : walk.expected) {
      if (made.count(standin::FoldCase(shortcut.path)) != 0) continue;
      std::string why =
          std::string("saving it failed when the tool ran on ") + standin::EditionName(own.edition);
      const std::size_t fileName = shortcut.name.size() + 4;
      if (fileName > 255) {
        why += " (its file name would have " + std::to_string(fileName) +
               " characters, more than a file name may have); shorten the name";
      }
      problems.push_back({shortcut.task, "gets no shortcut: " + why});
    }
  }

  if (walk.shape == GameTasksShape::kNoGameTasks) {
    std::cout << "The GDF has no GameTasks element: the tool makes no task shortcuts (the "
                 "installer makes its own) and shows no message box.\n";
  }
  if (problems.empty()) {
    std::cout << "Problems: none: every task is made as written.\n";
  } else {
    std::string own;
    for (const EditionPreview& preview : previews) {
      if (preview.mechanism == Mechanism::kUpgradeEntry ||
          preview.mechanism == Mechanism::kExplorer) {
        own += std::string(own.empty() ? "" : ", ") + standin::EditionName(preview.edition);
      }
    }
    std::cout << "Problems (a task's problem holds where the tool makes the task shortcuts "
                 "itself: "
              << (own.empty() ? "on none of these editions" : own) << "):\n";
    for (const GdfProblem& problem : problems) {
      std::cout << "  " << problem.task << " " << problem.what << "\n";
    }
  }
  std::cout.flush();
  if (!std::cout) {
    std::fprintf(stderr, "gdfpack check: cannot write the report: %s\n", std::strerror(errno));
    return 2;
  }
  return problems.empty() ? 0 : 1;
}

}  // namespace gdfpack
