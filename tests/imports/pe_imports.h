// What a Windows program asks of the loader: the functions its import table
// names (by DLL), its machine, and the subsystem and system versions in its
// optional header.  Read from the file's bytes with every offset checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pe_imports {

struct Import {
  std::string dll;
  std::string function;  // "#N" for an import by ordinal
};

struct ProgramImports {
  std::uint16_t machine = 0;  // 0x14c x86, 0x8664 x64
  std::uint16_t subsystemMajor = 0, subsystemMinor = 0;
  std::uint16_t osMajor = 0, osMinor = 0;
  std::vector<Import> imports;
  bool delayImports = false;  // a delay-load import directory is present
};

// False, with `error` set, when `bytes` is not a PE image whose import
// table can be read to its end.
bool ReadImports(std::string_view bytes, ProgramImports* program, std::string* error);

}  // namespace pe_imports
