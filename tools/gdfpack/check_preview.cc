// `gdfpack check` on Linux: the native quorvane run on a throwaway
// simulated machine of each edition, what each run made, and the task walk
// on the first machine.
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
#include <unordered_set>
#include <utility>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/file_path.h"
#include "standin/loader/pe_image.h"
#include "tools/gdfpack/check_platform.h"
#include "tools/gdfpack/edition_preview.h"

namespace gdfpack {

namespace {

namespace fs = std::filesystem;

// The native quorvane built beside this gdfpack.
std::string ToolBesideUs() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return (self.parent_path() / "quorvane").string();
}

// Whether a module's bytes are a 32-bit (x86) image.
bool IsX86Module(const std::string& module) {
  standin::PeImage image;
  return image.Parse(module) && image.machine() == 0x014C;  // IMAGE_FILE_MACHINE_I386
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

}  // namespace

const char kCheckSummary[] =
    "check runs the native quorvane on a fresh simulated machine of each\n"
    "edition it previews (gdfpack check --help names them) with the GDF\n"
    "installed in the folder given (default C:\\Games\\Game), shows what each\n"
    "run made, then lists every run that fails or registers nothing and every\n"
    "task the tool loses or changes, and how to fix it.  Exit status: 0 when\n"
    "there is none, 1 when there is one, 2 for a file that cannot be used.\n";

void PrintCheckHelp() {
  std::string editions;
  for (standin::Edition edition : kPreviewedEditions) {
    editions += std::string(editions.empty() ? "" : ", ") + standin::EditionName(edition);
  }
  std::cout << "Usage: gdfpack check GDF.xml|MODULE.dll [--folder C:\\GAME\\FOLDER] [--verbose]\n"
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
}

// Read from the bytes, as the stand-in's loader reads them.
bool GdfOfModule(const std::string& /*path*/, const std::string& module, std::string* gdf) {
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

int Examine(const CheckRequest& request, CheckFindings* findings) {
  const std::string& file = request.file;
  const std::string& folder = request.folder;
  const WideText& gameFolder = request.gameFolder;
  const std::string quorvane = ToolBesideUs();
  if (quorvane.empty() || access(quorvane.c_str(), X_OK) != 0) {
    return Unusable("the native quorvane is not beside gdfpack (" + quorvane + ")");
  }
  if (gameFolder.size() < 3 || (gameFolder[0] != u'C' && gameFolder[0] != u'c') ||
      gameFolder[1] != u':' || gameFolder[2] != u'\\') {
    return Unusable("--folder must be a folder on drive C: (C:\\...)");
  }

  // A 32-bit module ships with the x86 quorvane.exe, which 64-bit Windows
  // runs under WOW64 (Program Files is then C:\Program Files (x86)).
  const bool wow64 = IsX86Module(request.module);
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
  std::string error;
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
    walked =
        FindGdfProblems(modulePath.c_str(), request.installDirectory.c_str(), &walk, &walkError);
  };
  const bool made = PreviewEditions(request.module, gameFolder, quorvane, scratch, wow64,
                                    request.verbose, walkThere, &previews, &error);
  removeScratch();
  if (Interrupted()) EndWithTheInterruption();
  if (!made) return Unusable(error);
  if (!walked) return Unusable(walkError);
  for (const EditionPreview& preview : previews) {
    PrintPreview(preview, request.verbose);
    std::cout << "\n";
  }

  // Each run that failed or registered nothing, editions with the same
  // cause on one line.
  std::vector<GdfProblem>& problems = findings->problems;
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
  if (request.moduleFits && RunFailure(own).empty()) {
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

  findings->shape = walk.shape;
  std::string editions;
  for (const EditionPreview& preview : previews) {
    if (preview.mechanism == Mechanism::kUpgradeEntry ||
        preview.mechanism == Mechanism::kExplorer) {
      editions += std::string(editions.empty() ? "" : ", ") + standin::EditionName(preview.edition);
    }
  }
  findings->problemsHeading =
      "Problems (a task's problem holds where the tool makes the task shortcuts itself: " +
      (editions.empty() ? std::string("on none of these editions") : editions) + "):";
  findings->noProblems = "Problems: none: every task is made as written.";
  return -1;
}

void PrintAfterProblems() {}

}  // namespace gdfpack
