// `gdfpack check` on Linux: the native quorvane run on a throwaway
// simulated machine of each edition, what each run made, and the task walk
// on the first machine.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/win32.h"
#include "standin/files/file_path.h"
#include "standin/loader/certificate_table.h"
#include "standin/loader/pe_image.h"
#include "tools/gdfpack/check/check_platform.h"
#include "tools/gdfpack/check/edition_preview.h"
#include "tools/gdfpack/check/preview_report.h"
#include "tools/gdfpack/check/tool_runs.h"

namespace gdfpack {

namespace {

namespace fs = std::filesystem;

constexpr const char kSummary[] =
    "check runs the native quorvane on a fresh simulated machine of each\n"
    "edition it previews (gdfpack check --help names them) with the GDF\n"
    "installed in the folder given (default C:\\Games\\Game), shows what each\n"
    "run made, then lists every run that fails or registers nothing and every\n"
    "task the tool loses or changes, and how to fix it.  Exit status: 0 when\n"
    "there is none, 1 when there is one, 2 for a file that cannot be used.\n";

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

bool IsFolderOnDriveC(const WideText& folder) {
  return folder.size() >= 3 && (folder[0] == u'C' || folder[0] == u'c') && folder[1] == u':' &&
         folder[2] == u'\\';
}

// What the preview needs: the native quorvane (`*quorvane`) and a folder
// on drive C:.
bool CanPreview(const CheckRequest& request, std::string* quorvane, std::string* error) {
  *quorvane = ToolBesideUs();
  if (quorvane->empty() || access(quorvane->c_str(), X_OK) != 0) {
    *error = "the native quorvane is not beside gdfpack (" + *quorvane + ")";
    return false;
  }
  if (!IsFolderOnDriveC(request.gameFolder)) {
    *error = "--folder must be a folder on drive C: (C:\\...)";
    return false;
  }
  return true;
}

// A 32-bit module ships with the x86 quorvane.exe, which 64-bit Windows
// runs under WOW64 (Program Files is then C:\Program Files (x86)).
void PrintHeading(const CheckRequest& request, bool wow64) {
  std::cout << "What " << request.file << " gives when quorvane installs it from " << request.folder
            << (wow64 ? " (a 32-bit module: each edition a fresh simulated 64-bit machine running "
                        "the x86 quorvane.exe under WOW64):\n\n"
                      : " (each edition a fresh simulated machine):\n\n");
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

// Each edition's preview, and the task walk on the first edition's
// machine.  Everything is made below one folder of TMPDIR, removed on every
// way out, an interruption included (which ends the check here).
bool PreviewAndWalk(const CheckRequest& request, const std::string& quorvane, bool wow64,
                    std::vector<EditionPreview>* previews, GdfWalk* walk, std::string* error) {
  CatchInterruptions();
  std::string scratch;
  if (!MakeScratch(&scratch, error)) return false;
  bool walked = false;
  std::string walkError;
  auto walkThere = [&](const std::u16string& modulePath) {
    walked = WalkOnMachine(request, modulePath, walk, &walkError);
  };
  const bool made = PreviewEditions(request.module, request.gameFolder, quorvane, scratch, wow64,
                                    request.verbose, walkThere, previews, error);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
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

class PreviewCheck : public CheckPlatform {
 public:
  const char* Summary() const override { return kSummary; }

  void PrintHelp() const override {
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

  bool Examine(const CheckRequest& request, CheckFindings* findings, std::string* error) override {
    std::string quorvane;
    if (!CanPreview(request, &quorvane, error)) return false;
    const bool wow64 = IsX86Module(request.module);
    PrintHeading(request, wow64);
    std::vector<EditionPreview> previews;
    GdfWalk walk;
    if (!PreviewAndWalk(request, quorvane, wow64, &previews, &walk, error)) return false;
    for (const EditionPreview& preview : previews) {
      PrintPreview(preview, request.verbose);
      std::cout << "\n";
    }
    AddFindings(request, previews, walk, findings);
    return true;
  }

  void PrintAfterProblems() const override {}
};

}  // namespace

std::unique_ptr<CheckPlatform> MakeCheckPlatform() { return std::make_unique<PreviewCheck>(); }

}  // namespace gdfpack
