#include "tools/gdfpack/check_command.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/loader/pe_image.h"
#include "standin/machine/machine.h"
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

// Whether the xp run left a shortcut at `path` below the game's task folder
// (letter case aside, as Windows compares file names).
bool MadeOnXp(const EditionPreview& preview, const std::u16string& path) {
  const std::u16string wanted = standin::FoldCase(u"\\" + path);
  for (const PreviewShortcut& shortcut : preview.shortcuts) {
    const std::u16string made = standin::FoldCase(standin::Utf8ToUtf16(shortcut.path));
    if (made.size() >= wanted.size() &&
        made.compare(made.size() - wanted.size(), wanted.size(), wanted) == 0) {
      return true;
    }
  }
  return false;
}

void PrintPreview(const EditionPreview& preview, bool verbose) {
  std::cout << standin::EditionName(preview.edition) << ": " << preview.mechanism
            << "; exit status " << preview.exitStatus << "\n";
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
  if (preview.shortcuts.empty()) std::cout << "  (no shortcuts)\n";
  for (const PreviewShortcut& shortcut : preview.shortcuts) {
    std::cout << "  " << shortcut.path << "\n";
    if (!shortcut.readable) {
      std::cout << "    (not a shell link)\n";
      continue;
    }
    std::cout << "    target             " << shortcut.target << "\n";
    if (shortcut.hasArguments) std::cout << "    arguments          " << shortcut.arguments << "\n";
    if (shortcut.hasWorkingDirectory) {
      std::cout << "    working directory  " << shortcut.workingDirectory << "\n";
    }
  }
}

}  // namespace

int RunCheck(const std::vector<std::string>& arguments) {
  std::string file;
  std::string folder = kDefaultFolder;
  bool verbose = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "-h" || arg == "--help") {
      std::cout
          << "Usage: gdfpack check GDF.xml|MODULE.dll [--folder C:\\GAME\\FOLDER] [--verbose]\n"
             "Runs the native quorvane on a fresh simulated xp, vista and win7 machine\n"
             "with the GDF installed in the folder (default C:\\Games\\Game), shows\n"
             "what each run made, then every task the tool loses or changes.\n"
             "--verbose also prints each run's own log (quorvane -log).\n"
             "Exit status: 0 none, 1 some, 2 a file that cannot be used.\n";
      return 0;
    }
    if (arg == "--verbose" || arg == "-v") {
      verbose = true;
    } else if (arg == "--folder") {
      if (i + 1 >= arguments.size()) return Unusable("--folder needs a Windows folder (C:\\...)");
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

  std::cout << "What " << file << " gives when quorvane installs it from " << folder
            << " (each edition a fresh simulated machine):\n\n";
  std::cout.flush();
  std::vector<EditionPreview> previews;
  for (standin::Edition edition :
       {standin::Edition::kXp, standin::Edition::kVista, standin::Edition::kWin7}) {
    EditionPreview preview;
    if (!PreviewEdition(edition, module, gameFolder, quorvane, &preview, &error, verbose)) {
      return Unusable(error);
    }
    PrintPreview(preview, verbose);
    std::cout << "\n";
    previews.push_back(preview);
  }

  // The static part reads the document as the tool does, on a machine of
  // its own (the module at the same place).
  std::vector<GdfProblem> problems;
  std::vector<ExpectedShortcut> expected;
  {
    char pattern[] = "/tmp/gdfpack-check-XXXXXX";
    if (!mkdtemp(pattern)) return Unusable("cannot make a temporary folder");
    const std::string machine = std::string(pattern) + "/machine";
    bool found = false;
    try {
      standin::InitMachine(machine, standin::MachineSettings());
      standin::UseMachineFolder(machine);
      const std::u16string modulePath = gameFolder + u"\\game_gdf.dll";
      std::string host;
      if (standin::WindowsToHostPath(modulePath, &host)) {
        fs::create_directories(fs::path(host).parent_path());
        std::ofstream(host, std::ios::binary) << module;
        found = FindGdfProblems(modulePath.c_str(), &problems, &expected, &error);
      } else {
        error = "the game folder is not on drive C:";
      }
    } catch (const std::exception& e) {
      error = std::string("cannot make a simulated machine: ") + e.what();
    }
    standin::UseMachineFolder("");
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    if (!found) return Unusable(error);
  }

  // A shortcut the walk hands on but the run on xp (always the tool's own
  // shortcuts) did not leave: its save failed.
  for (const ExpectedShortcut& shortcut : expected) {
    if (!MadeOnXp(previews.front(), shortcut.path)) {
      std::string why = "saving it failed when the tool ran on xp";
      const std::size_t fileName = shortcut.name.size() + 4;
      if (fileName > 255) {
        why += " (its file name would have " + std::to_string(fileName) +
               " characters, more than a file name may have); shorten the name";
      }
      problems.push_back({shortcut.task, "gets no shortcut: " + why});
    }
  }

  if (problems.empty()) {
    std::cout << "Problems: none: every task is made as written.\n";
    return 0;
  }
  std::cout << "Problems (where the tool makes the task shortcuts itself: xp, vista, and win7 "
               "without a Primary task):\n";
  for (const GdfProblem& problem : problems) {
    std::cout << "  " << problem.task << " " << problem.what << "\n";
  }
  return 1;
}

}  // namespace gdfpack
