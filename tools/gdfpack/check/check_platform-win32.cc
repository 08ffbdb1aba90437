// `gdfpack check` on Windows: the tool's own task walk over the GDF, read
// with this system's XML reader exactly as quorvane.exe reads it.  The
// per-edition preview needs the simulated machines, which only the Linux
// gdfpack has: the check says so instead of guessing.
#include <cstdio>
#include <cstring>

#include "gdf/gdf_document.h"
#include "platform/win32.h"

#include <imagehlp.h>
#include "tools/gdfpack/check/check_platform.h"

namespace gdfpack {

namespace {

// The module's bytes in a file of their own in the temporary folder, for
// the loader to read (LOAD_LIBRARY_AS_DATAFILE): exactly the bytes the
// check read, by a full path that no search for a library can divert.
// Removed when it goes.
class TemporaryModule {
 public:
  // Never throws on a Windows error: each failing step stores its code in failure_ and leaves
  // written_ false. Callers therefore test written() before they use path(), and take the message
  // from failure().
  explicit TemporaryModule(const std::string& bytes) {
    WCHAR folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // A length above MAX_PATH is the size GetTempPathW would have needed, not a path it stored.
    // With 0 as its number, GetTempFileNameW picks an unused name and also creates the empty file,
    // so the name is already taken when the write below begins.
    if (length == 0 || length > MAX_PATH || !GetTempFileNameW(folder, W("gdf"), 0, path_)) {
      failure_ = GetLastError();
      return;
    }
    // Set as soon as the file exists, before anything is written, so that the destructor also
    // removes a file whose opening or writing failed.
    made_ = true;
    // TRUNCATE_EXISTING matches the file GetTempFileNameW has just created: it opens that one and
    // never makes another. The share mode of 0 keeps others from opening it until the handle is
    // closed.
    HANDLE file = CreateFileW(path_, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      failure_ = GetLastError();
      return;
    }
    DWORD put = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
        put != bytes.size()) {
      failure_ = GetLastError();
    }
    // The handle has to be closed here because the loader and the later readers open the file by
    // its path. A failed close counts as a failure too, but does not replace an earlier code, so
    // failure() reports the first cause.
    if (!CloseHandle(file) && failure_ == ERROR_SUCCESS) failure_ = GetLastError();
    written_ = failure_ == ERROR_SUCCESS;
  }
  // A copy would hold the same path, and the first of the two to go would delete the file under
  // the other.
  TemporaryModule(const TemporaryModule&) = delete;
  TemporaryModule& operator=(const TemporaryModule&) = delete;
  ~TemporaryModule() {
    // Windows does not delete a file that is still mapped or open without delete sharing, so users
    // of path() free their module or close their handle before this object goes out of scope.
    if (made_) DeleteFileW(path_);
  }

  bool written() const { return written_; }
  const WCHAR* path() const { return path_; }
  std::string failure() const {
    return "cannot make a temporary file for the module in the temporary folder (TEMP): error " +
           std::to_string(failure_);
  }

 private:
  WCHAR path_[MAX_PATH] = {};
  bool made_ = false;
  bool written_ = false;
  DWORD failure_ = ERROR_SUCCESS;
};

// "X:\...": a folder with its drive.
bool IsFolderWithDrive(const WideText& folder) {
  // The size test comes first, so the indexing stays in range. "C:\" passes with exactly three
  // characters; "C:", "C:Games", "C:/Games" and "\\server\share" all fail.
  if (folder.size() < 3 || folder[1] != W(':') || folder[2] != W('\\')) return false;
  const WCHAR drive = folder[0];
  return (drive >= W('A') && drive <= W('Z')) || (drive >= W('a') && drive <= W('z'));
}

// Called once for each language of the resource; `into` carries the caller's vector through the
// API's integer parameter. Returning TRUE keeps the enumeration going, where FALSE would end it
// after the first language.
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR into) {
  reinterpret_cast<std::vector<WORD>*>(into)->push_back(language);
  return TRUE;
}

// Each language's resource `name` of type DATA, as stored.
void ReadLanguageResources(HMODULE module, const WCHAR* name,
                           std::vector<LanguageResource>* resources) {
  std::vector<WORD> languages;
  // A module without this resource makes the enumeration fail with the list still empty, so
  // nothing is added and the caller sees no error.
  EnumResourceLanguagesW(module, W("DATA"), name, AddLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  for (WORD language : languages) {
    HRSRC info = FindResourceExW(module, W("DATA"), name, language);
    // Each step runs only when the one before it succeeded, so a failure anywhere ends as null
    // bytes and size 0.
    HGLOBAL data = info ? LoadResource(module, info) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    const DWORD size = bytes ? SizeofResource(module, info) : 0;
    // The string copies the bytes out of the mapped module, so they outlive the caller's
    // FreeLibrary. A language that could not be loaded still gets an entry, with empty bytes.
    resources->push_back({language, std::string(static_cast<const char*>(bytes), size)});
  }
}

constexpr const char kSummary[] =
    "check shows what the Games Explorer shows of each language's GDF, warns of\n"
    "what a player would miss, and lists every task the tool loses or changes\n"
    "where it makes the task shortcuts itself, and how to fix it: the tool's\n"
    "own task walk reads the GDF with this Windows' XML reader, for the game\n"
    "installed in the folder given (default C:\\Games\\Game).  What each Windows\n"
    "edition makes of the GDF (the per-edition preview, and the page of\n"
    "--html) needs the simulated Windows machines of the Linux gdfpack.  Exit\n"
    "status: 0 when there is no problem, 1 when there is one, 2 for a file that\n"
    "cannot be used.\n";

// Keeps no state between calls: each method that needs the module as a file makes its own
// TemporaryModule and drops it on return.
class TaskWalkCheck : public CheckPlatform {
 public:
  const char* Summary() const override { return kSummary; }

  void PrintHelp() const override {
    std::fputs(
        "Usage: gdfpack check GDF.xml|MODULE.dll [--folder C:\\GAME\\FOLDER]\n"
        "                     [--thumbnail IMAGE] [--strict] [--verbose]\n"
        "Shows what the Games Explorer shows of each language's GDF and box art,\n"
        "warns of what a player would miss, and lists every task the tool loses or\n"
        "changes where it makes the task shortcuts itself, with the GDF installed\n"
        "in the folder (default C:\\Games\\Game): the tool's own task walk,\n"
        "reading the GDF with this Windows' XML reader as quorvane.exe does.\n"
        "--thumbnail IMAGE  a GDF file's box art, as it will be packed beside it\n"
        "--strict           a warning makes the exit status 1\n"
        "What each Windows edition makes of the GDF (the per-edition preview) needs\n"
        "the simulated Windows machines that gdfpack has on Linux only: run\n"
        "`gdfpack check` there for it (--verbose adds the runs' logs there; here it\n"
        "has nothing to add), for --html, the page drawn from it, and for\n"
        "--per-user, the same preview of quorvane-user's installation for the\n"
        "current user.\n"
        "Exit status: 0 none, 1 some (with --strict, or a warning), 2 a file that\n"
        "cannot be used.\n",
        stdout);
  }

  // Read by the system's loader, from a copy of the bytes.
  bool GdfOfModule(const std::string& bytes, std::string* gdf) const override {
    TemporaryModule file(bytes);
    if (!file.written()) return false;
    // As a data file the module is only mapped: its DllMain does not run and the DLLs it imports
    // are not loaded.
    HMODULE module = LoadLibraryExW(file.path(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    // Names no language, so the system chooses one by its own preference; ResourcesOfModule is the
    // method that takes them all.
    HRSRC info = FindResourceW(module, GDF_RESOURCE_NAME, GDF_RESOURCE_TYPE);
    HGLOBAL data = info ? LoadResource(module, info) : nullptr;
    const void* resource = data ? LockResource(data) : nullptr;
    const DWORD size = resource ? SizeofResource(module, info) : 0;
    // `resource` points into the mapping, so the copy must come before FreeLibrary. For a missing
    // or empty resource `gdf` keeps its old value and the result is false.
    if (size != 0) gdf->assign(static_cast<const char*>(resource), size);
    FreeLibrary(module);
    return size != 0;
  }

  // Read by the system's loader, from a copy of the bytes: each language
  // EnumResourceLanguagesW lists, taken by FindResourceExW (which, given the
  // neutral language, tries it first).
  bool ResourcesOfModule(const std::string& bytes, ModuleResources* resources) const override {
    TemporaryModule file(bytes);
    if (!file.written()) return false;
    HMODULE module = LoadLibraryExW(file.path(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    ReadLanguageResources(module, W("__GDF_XML"), &resources->gdfs);
    ReadLanguageResources(module, W("__GDF_THUMBNAIL"), &resources->thumbnails);
    FreeLibrary(module);
    // True means only that the module could be loaded: with neither resource in it, both lists
    // simply gain nothing.
    return true;
  }

  bool CanDrawPage(std::string* why) const override {
    *why =
        "--html draws each edition's entry from the per-edition preview, which needs the "
        "simulated Windows machines of the Linux gdfpack: run `gdfpack check --html` there";
    return false;
  }

  bool CanPreviewPerUser(std::string* why) const override {
    *why =
        "--per-user previews quorvane-user's installation for the current user by running it on "
        "the simulated Windows machines of the Linux gdfpack: run `gdfpack check --per-user` "
        "there";
    return false;
  }

  bool WritePage(const CheckRequest&, const CheckFindings&, const std::vector<GdfWarning>&,
                 std::string* error) override {
    // Uses none of the request or findings; CanDrawPage fills `error` with its reason and its
    // false becomes the result.
    return CanDrawPage(error);
  }

  // The certificates the system's image helper finds in a copy of the bytes.
  ModuleSignature SignatureOf(const std::string& bytes) const override {
    TemporaryModule copy(bytes);
    if (!copy.written()) return ModuleSignature::kDamaged;
    HANDLE file = CreateFileW(copy.path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ModuleSignature::kDamaged;
    DWORD count = 0;
    // With no index array and a length of 0 the call only counts the certificates, of whatever
    // type.
    const BOOL read = ImageEnumerateCertificates(file, CERT_SECTION_TYPE_ANY, &count, nullptr, 0);
    // Closed before the result is judged, so that on every return below `copy` can delete its
    // file.
    CloseHandle(file);
    if (!read) return ModuleSignature::kDamaged;
    return count == 0 ? ModuleSignature::kNotSigned : ModuleSignature::kSigned;
  }

  bool Examine(const CheckRequest& request, CheckFindings* findings, std::string* error) override {
    // Tested first, so an unusable folder is refused before a temporary file is made or anything
    // is printed.
    if (!IsFolderWithDrive(request.gameFolder)) {
      *error = "--folder must be a folder with its drive (C:\\...)";
      return false;
    }
    TemporaryModule module(request.module);
    if (!module.written()) {
      *error = module.failure();
      return false;
    }
    GdfWalk walk;
    // The walk is given the path of the temporary copy, while the install directory stays that of
    // the request. `module` must live until the walk returns, and a failed walk leaves its reason
    // in `error`.
    if (!FindGdfProblems(module.path(), request.installDirectory.c_str(), &walk, error)) {
      return false;
    }
    // Printed only once the walk has succeeded, so a failed check shows its error without this
    // heading.
    WriteText(stdout, "What the tool makes of the tasks of " + request.file + " installed in " +
                          request.folder +
                          " (its own task walk, reading the GDF with this Windows' XML "
                          "reader):\n\n");
    // Appended, so problems already in the findings stay ahead of those from the walk; the shape
    // below is overwritten instead.
    findings->problems.insert(findings->problems.end(), walk.problems.begin(), walk.problems.end());
    findings->shape = walk.shape;
    findings->problemsHeading =
        "Problems in the GDF's tasks (each holds where the tool makes the task shortcuts "
        "itself):";
    // Both texts are set whatever the walk found; which one applies depends on whether the whole
    // problem list is empty, including entries added elsewhere.
    findings->noProblems =
        "Problems in the GDF's tasks: none: the task walk reads every task as written.";
    return true;
  }

  void PrintAfterProblems() const override {
    std::fputs(
        "\nThe per-edition preview (what each Windows edition gets) needs the simulated "
        "Windows machine, which gdfpack has on Linux only: run `gdfpack check` there.\n",
        stdout);
  }
};

}  // namespace

// The class sits in an unnamed namespace, so other files can obtain it only through this function,
// as a CheckPlatform.
std::unique_ptr<CheckPlatform> MakeCheckPlatform() { return std::make_unique<TaskWalkCheck>(); }

}  // namespace gdfpack
