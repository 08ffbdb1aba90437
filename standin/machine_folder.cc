/*
 * Looks at a path without changing anything, decides whether a machine may be laid out there, and
 * words the refusal when it may not. The tests narrow step by step: whether something is there,
 * whether it is a folder, whether it has a database file, and only then what its entries are. A
 * folder without a database is free only if its listing ends without error and shows nothing but
 * known leftovers, so one that cannot be read counts as foreign.
 */
#include "standin/machine_folder.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace standin {
namespace {

// Files the machine keeps beside its database, and those a creation that
// was stopped part-way leaves behind.
constexpr std::string_view kOwnFiles[] = {
    ".machine.lock",      ".machine.run",          "machine.db-wal",        "machine.db-shm",
    "machine.db-journal", "machine.db.new",        "machine.db.new-wal",    "machine.db.new-shm",
    "machine.db.new-journal",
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
    // is_directory follows links, so a link to a folder would pass it; the symlink test is what
    // turns such a link away.
    if (error || !entry->is_directory(error) || entry->is_symlink(error)) {
      *example = entry->path().string();
      return false;
    }
  }
  // A failed increment makes the iterator equal to the end and stops the loop, so only this test
  // tells a broken listing from a complete one.
  if (error) {
    *example = folder.string() + " (" + error.message() + ")";
    return false;
  }
  return true;
}

}  // namespace

MachineFolderKind InspectMachineFolder(const std::string& folder, std::string* example) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link is not reported as missing; the next
  // test follows it, finds no folder and answers kForeign.
  const fs::file_status status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return MachineFolderKind::kFree;
  if (!fs::is_directory(fs::status(folder, error))) {
    *example = folder + " (not a folder)";
    return MachineFolderKind::kForeign;
  }
  if (fs::is_regular_file(fs::path(folder) / "machine.db", error)) {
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
    bool own = false;
    for (std::string_view ownName : kOwnFiles) own = own || name == ownName;
    if (own) continue;
    if (name == "drive_c" && !entry->is_symlink(error) && entry->is_directory(error) &&
        HoldsFoldersOnly(entry->path(), example)) {
      continue;
    }
    // HoldsFoldersOnly may already have named something deeper inside drive_c, which is kept. This
    // relies on the caller passing in an empty string.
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
  return folder + " is not a simulated Windows machine (it has no machine.db) and is not empty: " +
         "it holds " + example +
         ".  Name another folder, or make a machine there with 'quorvane-machine init --force " +
         folder + "' (this replaces its drive_c)";
}

}  // namespace standin
