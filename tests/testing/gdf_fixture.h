// Test helper: GDF modules made on the fly.  Writes bytes as a resource in a
// resource-only DLL, as gdfpack does, at a host path or at a Windows path of
// the current stand-in machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/gdfpack/pack/pe_writer.h"

namespace gdf_fixture {

struct ModuleOptions {
  pe_writer::ResourceName type = u"DATA";
  pe_writer::ResourceName name = u"__GDF_XML";
  pe_writer::PeMachine machine = pe_writer::PeMachine::kX64;
};

// Writes the module to `hostPath`, replacing any file there.  False when it
// cannot be written.
bool WriteModule(const std::string& hostPath, std::string_view bytes,
                 const ModuleOptions& options = ModuleOptions());

// Writes the module at a Windows path of the current machine ("C:\Games\x.dll"),
// creating the folders on the way.  False when the path does not resolve or
// the file cannot be written.
bool WriteModuleAt(std::u16string_view windowsPath, std::string_view bytes,
                   const ModuleOptions& options = ModuleOptions());

// The same for a module of several resources (each with its type, name and
// language), as BuildResourceModule takes them.
bool WriteResourcesAt(std::u16string_view windowsPath,
                      const std::vector<pe_writer::ResourceEntry>& entries,
                      pe_writer::PeMachine machine = pe_writer::PeMachine::kX64);

}  // namespace gdf_fixture
