// Telling a machine folder from any other folder, before anything in it is
// created, reset or removed: a folder that holds something and is not a
// machine (a Wine prefix named by mistake, someone's documents) is never
// emptied.
#pragma once

#include <string>

namespace standin {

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

}  // namespace standin
