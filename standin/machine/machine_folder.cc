#include "standin/machine/machine_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "standin/database/database_failure.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// Files the machine keeps beside its database, and those a creation that
// was stopped part-way leaves behind.
constexpr std::string_view kOwnFiles[] = {
    ".machine.lock",      ".machine.run",       "machine.db-wal",
    "machine.db-shm",     "machine.db-journal", "machine.db.new",
    "machine.db.new-wal", "machine.db.new-shm", "machine.db.new-journal",
};

// True when `folder` holds folders only, however deep: what laying out
// drive C leaves before the database is in place.  Otherwise *example names
// the first other thing found.
bool HoldsFoldersOnly(const fs::path& folder, std::string* example) {
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, error);
  if (error) {
    *example = folder.string() + " (" + error.message() + ")";
    return false;
  }
  for (; entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (error || !entry->is_directory(error) || entry->is_symlink(error)) {
      *example = entry->path().string();
      return false;
    }
  }
  if (error) {
    *example = folder.string() + " (" + error.message() + ")";
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultMachineFolder() {
  const char* named = std::getenv("QUORVANE_MACHINE");
  if (named && *named) {
    // Taken from each program's current folder, a relative name would put
    // a machine wherever a program happens to start.
    if (named[0] != '/') {
      throw MachineUnusable(std::string("quorvane machine: QUORVANE_MACHINE is '") + named +
                            "', a relative path; set it to an absolute one (such as $PWD/" + named +
                            ")");
    }
    return AbsoluteFolder(named);
  }
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/quorvane/machine";
  std::string home;
  if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && *fromEnvironment) {
    home = fromEnvironment;
  } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  } else {
    home = "/tmp";
  }
  return home + "/.local/share/quorvane/machine";
}

std::string AbsoluteFolder(const std::string& folder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  return error ? folder : absolute.lexically_normal().string();
}

MachineFolderKind InspectMachineFolder(const std::string& folder, std::string* example) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return MachineFolderKind::kFree;
  if (!fs::is_directory(fs::status(folder, error))) {
    *example = folder + " (not a folder)";
    return MachineFolderKind::kForeign;
  }
  if (fs::is_regular_file(fs::path(folder) / kMachineDatabaseName, error)) {
    return MachineFolderKind::kMachine;
  }
  fs::directory_iterator entry(folder, error);
  if (error) {
    *example = folder + " (" + error.message() + ")";
    return MachineFolderKind::kForeign;
  }
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) break;
    const std::string name = entry->path().filename().string();
    // Another process that was making the machine here has put its database
    // in place since the check above: the folder is a machine now.
    if (name == kMachineDatabaseName && fs::is_regular_file(entry->path(), error)) {
      return MachineFolderKind::kMachine;
    }
    bool own = false;
    for (std::string_view ownName : kOwnFiles) own = own || name == ownName;
    if (own) continue;
    if (name == "drive_c" && !entry->is_symlink(error) && entry->is_directory(error) &&
        HoldsFoldersOnly(entry->path(), example)) {
      continue;
    }
    if (example->empty()) *example = entry->path().string();
    return MachineFolderKind::kForeign;
  }
  if (error) {
    *example = folder + " (" + error.message() + ")";
    return MachineFolderKind::kForeign;
  }
  return MachineFolderKind::kFree;
}

std::string ForeignFolderMessage(const std::string& folder, const std::string& example) {
  const std::string refused =
      folder + " is not a simulated Windows machine (it has no machine.db) and is not empty: " +
      "it holds " + example + ".  Name another folder";
  // --force is advised only for a folder of someone's own: not for what is
  // no folder (a device, a file), a file system's root, or a folder all
  // share (the sticky /tmp).
  struct stat status = {};
  const bool ownFolder = stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                         (status.st_mode & S_ISVTX) == 0 &&
                         fs::path(folder).lexically_normal() != fs::path(folder).root_path();
  if (!ownFolder) return refused;
  return refused + ", or make a machine there with 'quorvane-machine init --force " + folder +
         "' (this replaces its drive_c)";
}

void RefuseForeignFolder(const std::string& folder, bool replaceForeign) {
  std::string example;
  if (!replaceForeign && InspectMachineFolder(folder, &example) == MachineFolderKind::kForeign) {
    throw MachineUnusable("quorvane machine: " + ForeignFolderMessage(folder, example));
  }
}

}  // namespace standin
