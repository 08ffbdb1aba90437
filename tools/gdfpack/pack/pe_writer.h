// Builds resource-only PE DLLs in memory: one .rsrc section holding the
// given resources, no code, loadable by Windows as a data file
// (LoadLibraryExW with LOAD_LIBRARY_AS_DATAFILE) or, from Vista on, as an
// image resource.
#pragma once

#include <string>
#include <vector>

#include "tools/gdfpack/pack/resources.h"

namespace pe_writer {

enum class PeMachine {
  kX64,  // PE32+, IMAGE_FILE_MACHINE_AMD64
  kX86,  // PE32, IMAGE_FILE_MACHINE_I386
};

// The image of a DLL holding `entries`.  String types and names are stored
// in upper case, as the resource compiler stores them, because Windows
// upper-cases the name it is asked for and then compares exactly.  Only
// ASCII and Latin-1 letters are folded here: give other names in upper case.
// Throws std::invalid_argument for an empty or over-long string name, two
// entries with the same type, name and language, or resources too large for
// a 32-bit image.
std::string BuildResourceModule(const std::vector<ResourceEntry>& entries,
                                PeMachine machine = PeMachine::kX64);

}  // namespace pe_writer
