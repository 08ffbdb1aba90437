// What `gdfpack check` does differently on each platform, below its shared
// command (check_command.h): on Linux it runs the native quorvane on a
// simulated machine of each edition and walks the GDF on the first
// (check_platform-posix.cc); Windows has no simulated machine, so there it
// walks the GDF with the system's own code alone and says what it left
// undone (check_platform-win32.cc).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/gdfpack/base/wide_text.h"
#include "tools/gdfpack/check/gdf_problems.h"
#include "tools/gdfpack/check/gdf_warnings.h"
#include "tools/gdfpack/check/language_report.h"
#include "tools/gdfpack/check/module_resources.h"

namespace gdfpack {

// Whether a module carries an Authenticode signature where Windows looks for
// one (its certificate table).  Its shape only: whether Windows trusts the
// signature's certificate is not checked.
enum class ModuleSignature {
  kNotSigned,
  kSigned,
  kDamaged,  // a certificate table Windows cannot read a signature from
};

struct CheckRequest {
  std::string file;           // the file as given
  std::string folder;         // the game's folder (--folder) as given
  WideText gameFolder;        // the same as the platform's text
  WideText installDirectory;  // as the tool forms it from its current directory
  bool moduleFits = true;     // the module's path fits the tool's path buffer
  bool verbose = false;
  bool strict = false;        // --strict: a warning makes the exit status 1
  std::string thumbnailFile;  // --thumbnail: the box art of a GDF file
  std::string htmlFile;       // --html: the page to write
  bool perUser = false;       // --per-user: quorvane-user's installation, for the current user
  std::string module;         // the module's bytes (made from the GDF when given one)
  bool moduleGiven = false;   // the file is the module itself
  ModuleSignature signature = ModuleSignature::kNotSigned;
  ModuleResources resources;             // every language's GDF and box art
  std::vector<LanguageEntry> languages;  // read from `resources`
};

struct CheckFindings {
  std::vector<GdfProblem> problems;  // appended to the folder's own
  GameTasksShape shape = GameTasksShape::kWalked;
  std::string problemsHeading;  // "Problems (...):" when there are some
  std::string noProblems;       // the line when there are none
};

class CheckPlatform {
 public:
  virtual ~CheckPlatform() = default;

  // gdfpack --help's paragraph on check.
  virtual const char* Summary() const = 0;
  // gdfpack check --help.
  virtual void PrintHelp() const = 0;

  // The GDF resource (DATA/__GDF_XML) of the module `bytes`; false when it
  // has none, or an empty one.
  virtual bool GdfOfModule(const std::string& bytes, std::string* gdf) const = 0;

  // Every language's GDF and box art in the module `bytes`; false when it
  // cannot be read as a module.
  virtual bool ResourcesOfModule(const std::string& bytes, ModuleResources* resources) const = 0;

  // The signature the module `bytes` carries.
  virtual ModuleSignature SignatureOf(const std::string& bytes) const = 0;

  // Whether this platform draws the page (--html); false with `why` not.
  virtual bool CanDrawPage(std::string* why) const = 0;

  // Whether this platform previews the installation for the current user
  // (--per-user); false with `why` not.
  virtual bool CanPreviewPerUser(std::string* why) const = 0;

  // Examines the module: shows what this platform shows before the problem
  // list, and adds the problems it finds.  False with `error` when the file
  // or folder cannot be checked here: the check ends as for unusable input.
  virtual bool Examine(const CheckRequest& request, CheckFindings* findings,
                       std::string* error) = 0;

  // Writes the page of the game's entries (`request.htmlFile`) after
  // Examine, beside the warnings and problems found; false with `error`
  // when it cannot be written.
  virtual bool WritePage(const CheckRequest& request, const CheckFindings& findings,
                         const std::vector<GdfWarning>& warnings, std::string* error) = 0;

  // After the problem list: what the check could not do here.
  virtual void PrintAfterProblems() const = 0;
};

// This platform's.
std::unique_ptr<CheckPlatform> MakeCheckPlatform();

}  // namespace gdfpack
