// `gdfpack check` on Linux: the native quorvane (or quorvane-user, for the
// current user's installation) run on a throwaway simulated machine of each
// edition, what each run made, and the task walk on the first machine.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/win32.h"
#include "standin/files/file_path.h"
#include "standin/loader/certificate_table.h"
#include "standin/loader/pe_image.h"
#include "tools/gdfpack/check/check_platform.h"
#include "tools/gdfpack/check/edition_preview.h"
#include "tools/gdfpack/check/preview_report.h"
#include "tools/gdfpack/check/tool_runs.h"
#include "tools/gdfpack/check/page_views.h"
#include "tools/gdfpack/pack/pack_files.h"
#include "tools/gdfpack/pack/pe_writer.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/gameux/explorer_tasks.h"
#include "standin/machine/machine_settings.h"
#include "tools/languages/resource_languages.h"

namespace gdfpack {

namespace {

namespace fs = std::filesystem;

constexpr const char kSummary[] =
    "check runs the native quorvane on a fresh simulated machine of each\n"
    "edition it previews (gdfpack check --help names them) with the GDF\n"
    "installed in the folder given (default C:\\Games\\Game), shows what each\n"
    "run made and what the Games Explorer shows of each language's GDF, warns\n"
    "of what a player would miss, then lists every run that fails or registers\n"
    "nothing and every task the tool loses or changes, and how to fix it\n"
    "(--html FILE also draws the game's entry on a page; --per-user previews\n"
    "quorvane-user's installation for the current user instead).  Exit\n"
    "status: 0 when there is none, 1 when there is one, 2 for a file that\n"
    "cannot be used.\n";

// The native program `name` built beside this gdfpack.
std::string ToolBesideUs(const char* name) {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return (self.parent_path() / name).string();
}

// The tool an installation of `request`'s scope runs.
const char* ToolName(const CheckRequest& request) {
  return request.perUser ? "quorvane-user" : "quorvane";
}

// Whether a module's bytes are a 32-bit (x86) image.
bool IsX86Module(const std::string& module) {
  standin::PeImage image;
  return image.Parse(module) && image.machine() == 0x014C;  // IMAGE_FILE_MACHINE_I386
}

bool IsFolderOnDriveC(const WideText& folder) {
  return folder.size() >= 3 && (folder[0] == u'C' || folder[0] == u'c') && folder[1] == u':' &&
         folder[2] == u'\\';
}

// What the preview needs: the native quorvane, or quorvane-user (`*tool`),
// and a folder on drive C:.
bool CanPreview(const CheckRequest& request, std::string* tool, std::string* error) {
  *tool = ToolBesideUs(ToolName(request));
  if (tool->empty() || access(tool->c_str(), X_OK) != 0) {
    *error =
        std::string("the native ") + ToolName(request) + " is not beside gdfpack (" + *tool + ")";
    return false;
  }
  if (!IsFolderOnDriveC(request.gameFolder)) {
    *error = "--folder must be a folder on drive C: (C:\\...)";
    return false;
  }
  return true;
}

// A 32-bit module ships with the x86 quorvane.exe, which 64-bit Windows
// runs under WOW64 (Program Files is then C:\Program Files (x86)).  The
// current user's installation is quorvane-user's, run by a standard user.
void PrintHeading(const CheckRequest& request, bool wow64) {
  const std::string tool = ToolName(request);
  const std::string byWhom = request.perUser ? ", run by a standard user" : "";
  const std::string machines = wow64 ? "a 32-bit module: each edition a fresh simulated 64-bit "
                                       "machine running the x86 " +
                                           tool + ".exe under WOW64" + byWhom
                                     : "each edition a fresh simulated machine" + byWhom;
  std::cout << "What " << request.file << " gives when " << tool << " installs it"
            << (request.perUser ? " for the current user" : "") << " from " << request.folder
            << " (" << machines << "):\n\n";
  std::cout.flush();
}

// A fresh folder below TMPDIR for everything the check makes.
bool MakeScratch(std::string* scratch, std::string* error) {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp");
  pattern += "/gdfpack-check-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    *error = "cannot make a temporary folder below " + pattern.substr(0, pattern.rfind('/')) +
             ": " + std::strerror(errno);
    return false;
  }
  *scratch = pattern;
  return true;
}

// The tool's task walk on the first edition's machine, where the module
// lies at `modulePath`.
bool WalkOnMachine(const CheckRequest& request, const std::u16string& modulePath, GdfWalk* walk,
                   std::string* error) {
  // A folder Windows refuses is the folder's fault, not the GDF's.
  standin::ResolvedFilePath resolved;
  if (standin::ResolveFilePath(modulePath, &resolved) != ERROR_SUCCESS) {
    *error = "--folder '" + request.folder +
             "': Windows refuses a name on that path (one with < > | ? * \" : or a control "
             "character, or a device's name); choose another folder";
    return false;
  }
  return FindGdfProblems(modulePath.c_str(), request.installDirectory.c_str(), walk, error);
}

// A module holding `gdf` alone, language neutral, on the current machine at
// C:\gdfpack-check-INDEX.dll: what the tool's loader reads for a player
// whose language takes that GDF.  Its Windows path.
std::u16string PlaceGdfModule(const std::string& gdf, std::size_t index) {
  const std::u16string path =
      u"C:\\gdfpack-check-" + standin::Utf8ToUtf16(std::to_string(index)) + u".dll";
  std::string host;
  if (!standin::WindowsToHostPath(path, &host)) return u"";
  std::ofstream(host, std::ios::binary)
      << pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", gdf}}, pe_writer::PeMachine::kX64);
  return path;
}

// For the page: the shortcuts the tool names from each GDF its loader takes
// for a player, other than the machines' own (walked on the first machine).
void WalkPlayersGdfs(const CheckRequest& request, PreviewExtras* extras) {
  for (const LanguageEntry& entry : request.languages) {
    const std::size_t gdf = LoaderGdf(request.languages, entry.player).value_or(0);
    if (gdf == extras->machineGdf || extras->toolShortcuts.count(gdf) ||
        !request.languages[gdf].readable) {
      continue;
    }
    const std::u16string modulePath = PlaceGdfModule(request.resources.gdfs[gdf].bytes, gdf);
    GdfWalk walk;
    std::string ignored;
    if (!modulePath.empty() &&
        FindGdfProblems(modulePath.c_str(), request.installDirectory.c_str(), &walk, &ignored)) {
      extras->toolShortcuts[gdf] = walk.expected;
    }
  }
}

// For the page: the tasks Windows 7's Games Explorer reads from each GDF it
// shows a player (on the win7 machine).
void ReadPlayersExplorerTasks(const CheckRequest& request, PreviewExtras* extras) {
  for (const LanguageEntry& entry : request.languages) {
    const std::size_t gdf = ExplorerGdf(request.languages, entry.player).value_or(0);
    if (extras->explorerTasks.count(gdf) || !request.languages[gdf].readable) continue;
    std::vector<standin::ExplorerTask> tasks;
    if (standin::ReadExplorerTasks(request.resources.gdfs[gdf].bytes, request.installDirectory,
                                   &tasks)) {
      extras->explorerTasks[gdf] = tasks;
    }
  }
}

// Each edition's preview, and the task walk on the first edition's
// machine (with the page asked for, what it needs of each language too).
// Everything is made below one folder of TMPDIR, removed on every way out,
// an interruption included (which ends the check here).
bool PreviewAndWalk(const CheckRequest& request, PreviewRuns runs,
                    std::vector<EditionPreview>* previews, GdfWalk* walk, PreviewExtras* extras,
                    std::string* error) {
  CatchInterruptions();
  if (!MakeScratch(&runs.scratch, error)) return false;
  bool walked = false;
  std::string walkError;
  const bool forPage = !request.htmlFile.empty();
  auto whileThere = [&](standin::Edition edition, const std::u16string& modulePath) {
    if (edition == kPreviewedEditions[0]) {
      walked = WalkOnMachine(request, modulePath, walk, &walkError);
      if (forPage) WalkPlayersGdfs(request, extras);
    }
    if (forPage && standin::ExplorerShowsGdfTasks()) ReadPlayersExplorerTasks(request, extras);
  };
  const bool made =
      PreviewEditions(request.module, request.gameFolder, runs, whileThere, previews, error);
  std::error_code ignored;
  fs::remove_all(runs.scratch, ignored);
  if (Interrupted()) EndWithTheInterruption();
  if (!made) return false;
  if (!walked) *error = walkError;
  return walked;
}

// The problems of the runs and of the tasks, under the editions where a
// task's problem holds.
void AddFindings(const CheckRequest& request, const std::vector<EditionPreview>& previews,
                 const GdfWalk& walk, CheckFindings* findings) {
  std::vector<GdfProblem>& problems = findings->problems;
  const std::vector<GdfProblem> failed = FailedRuns(previews);
  problems.insert(problems.end(), failed.begin(), failed.end());
  problems.insert(problems.end(), walk.problems.begin(), walk.problems.end());
  // Shortcuts are not asked for when the first edition's run failed as a
  // whole, or the module path does not fit: the tasks are not to blame then.
  const EditionPreview& own = previews.front();
  if (request.moduleFits && RunFailure(own).empty()) {
    const std::vector<GdfProblem> unsaved = UnsavedShortcuts(own, walk.expected);
    problems.insert(problems.end(), unsaved.begin(), unsaved.end());
  }
  findings->shape = walk.shape;
  findings->problemsHeading = ProblemsHeading(previews);
  findings->noProblems = "Problems: none: every task is made as written.";
}

// Each language's resource `name` of type DATA, as stored.
void ReadLanguageResources(const standin::PeImage& image, std::u16string_view name,
                           std::vector<LanguageResource>* resources) {
  const standin::ResourceKey type = standin::ResourceKey::Text(u"DATA");
  const standin::ResourceKey key = standin::ResourceKey::Text(name);
  std::vector<WORD> languages;
  if (image.ResourceLanguages(type, key, &languages) != standin::ResourceLookup::kFound) return;
  for (WORD language : languages) {
    if (language == standin::kNoLanguage) continue;  // a language named by a string
    standin::ResourceLocation location;
    if (image.FindResource(type, key, &location, {languages::ExactChoice, language}) ==
        standin::ResourceLookup::kFound) {
      resources->push_back(
          {language, std::string(image.bytes().substr(location.offset, location.size))});
    }
  }
}

class PreviewCheck : public CheckPlatform {
 public:
  const char* Summary() const override { return kSummary; }

  void PrintHelp() const override {
    std::string editions;
    for (standin::Edition edition : kPreviewedEditions) {
      editions += std::string(editions.empty() ? "" : ", ") + standin::EditionName(edition);
    }
    std::cout << "Usage: gdfpack check GDF.xml|MODULE.dll [--folder C:\\GAME\\FOLDER]\n"
                 "                     [--thumbnail IMAGE] [--html FILE] [--per-user] [--strict]\n"
                 "                     [--verbose]\n"
                 "Runs the native quorvane on a fresh simulated machine of each edition\n"
                 "("
              << editions
              << ") with the GDF installed in the folder (default\n"
                 "C:\\Games\\Game), shows what each run made, then what the Games Explorer\n"
                 "shows of each language's GDF and box art, the warnings an author can act\n"
                 "on, and every run that fails or registers nothing and every task the tool\n"
                 "loses or changes.\n"
                 "--thumbnail IMAGE  a GDF file's box art, as it will be packed beside it\n"
                 "--html FILE        also writes one self-contained page that draws the game's\n"
                 "                   entry as the player sees it, for each edition and language\n"
                 "--per-user         previews the installation for the current user instead:\n"
                 "                   quorvane-user run by a standard user, read from the\n"
                 "                   user's registrations, upgrade key and task folders\n"
                 "--strict           a warning makes the exit status 1\n"
                 "--verbose          also prints each run's own log (quorvane -log)\n"
                 "The machines are made below $TMPDIR (default /tmp) and removed, also when\n"
                 "the check is interrupted.\n"
                 "Exit status: 0 none, 1 some (with --strict, or a warning), 2 a file that\n"
                 "cannot be used.\n";
  }

  // Read from the bytes, as the stand-in's loader reads them.
  bool GdfOfModule(const std::string& module, std::string* gdf) const override {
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

  // Read from the bytes, as the stand-in's loader reads them.
  ModuleSignature SignatureOf(const std::string& module) const override {
    standin::PeImage image;
    if (!image.Parse(module)) return ModuleSignature::kNotSigned;
    switch (standin::InspectCertificateTable(image).state) {
      case standin::CertificateTableState::kAbsent:
        return ModuleSignature::kNotSigned;
      case standin::CertificateTableState::kSound:
        return ModuleSignature::kSigned;
      case standin::CertificateTableState::kDamaged:
        break;
    }
    return ModuleSignature::kDamaged;
  }

  bool ResourcesOfModule(const std::string& module, ModuleResources* resources) const override {
    standin::PeImage image;
    if (!image.Parse(module)) return false;
    ReadLanguageResources(image, u"__GDF_XML", &resources->gdfs);
    ReadLanguageResources(image, u"__GDF_THUMBNAIL", &resources->thumbnails);
    return true;
  }

  bool CanDrawPage(std::string*) const override { return true; }

  bool CanPreviewPerUser(std::string*) const override { return true; }

  bool Examine(const CheckRequest& request, CheckFindings* findings, std::string* error) override {
    PreviewRuns runs;
    if (!CanPreview(request, &runs.tool, error)) return false;
    runs.scope = request.perUser ? PreviewScope::kCurrentUser : PreviewScope::kAllUsers;
    runs.wow64 = IsX86Module(request.module);
    runs.withLog = request.verbose;
    PrintHeading(request, runs.wow64);
    GdfWalk walk;
    extras_.machineGdf =
        LoaderGdf(request.languages, standin::MachineSettings().language).value_or(0);
    if (!PreviewAndWalk(request, runs, &previews_, &walk, &extras_, error)) return false;
    for (const EditionPreview& preview : previews_) {
      PrintPreview(preview, request.verbose);
      std::cout << "\n";
    }
    AddFindings(request, previews_, walk, findings);
    return true;
  }

  bool WritePage(const CheckRequest& request, const CheckFindings& findings,
                 const std::vector<GdfWarning>& warnings, std::string* error) override {
    const PageContent content = BuildPage({&request, &previews_, &extras_, &findings, &warnings});
    return WriteOutput(request.htmlFile, RenderPage(content), error);
  }

  void PrintAfterProblems() const override {}

 private:
  std::vector<EditionPreview> previews_;
  PreviewExtras extras_;
};

}  // namespace

std::unique_ptr<CheckPlatform> MakeCheckPlatform() { return std::make_unique<PreviewCheck>(); }

}  // namespace gdfpack
