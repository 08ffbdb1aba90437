// Which folder holds the machine, and telling a machine folder from any
// other folder before anything in it is created, reset or removed: a folder
// that holds something and is not a machine (a Wine prefix named by
// mistake, someone's documents) is never emptied.
//
// QUORVANE_MACHINE names the folder; by default it is
// $XDG_DATA_HOME/quorvane/machine, else ~/.local/share/quorvane/machine.
#pragma once

#include <string>

namespace standin {

// The machine database's file in a machine folder.
constexpr const char* kMachineDatabaseName = "machine.db";

// The folder named by the environment, without creating anything.  Throws
// MachineUnusable when QUORVANE_MACHINE is a relative path.
std::string DefaultMachineFolder();

// `folder` made absolute against the current directory, once, so that a
// later change of directory does not move the machine; as given when that
// fails.
std::string AbsoluteFolder(const std::string& folder);

enum class MachineFolderKind {
  kMachine,  // holds machine.db
  kFree,     // missing, empty, or holding only what an unfinished creation leaves
  kForeign,  // holds something else
};

// What `folder` is.  For kForeign, *example names one thing in it that is
// not a machine's.
MachineFolderKind InspectMachineFolder(const std::string& folder, std::string* example);

// The message that refuses a foreign folder, naming `example` and saying
// what would make a machine there.
std::string ForeignFolderMessage(const std::string& folder, const std::string& example);

// Throws MachineUnusable when `folder` holds something that is not a
// machine's, unless `replaceForeign` is set.
void RefuseForeignFolder(const std::string& folder, bool replaceForeign);

}  // namespace standin
