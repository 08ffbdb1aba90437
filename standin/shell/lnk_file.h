// Shell link (.lnk) files in the shell's published binary format: a header,
// the target as link information (local base path, ANSI and Unicode), and the
// working directory and arguments as counted Unicode strings.  The writer
// serves the shell link object; the reader also serves tests and
// quorvane-machine, and checks every offset against the bytes it is given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

struct ShellLinkData {
  std::u16string target;                           // empty: the link has no target
  std::optional<std::u16string> arguments;         // absent: no arguments saved
  std::optional<std::u16string> workingDirectory;  // absent: no working directory saved
};

// Far beyond any shell link (the format counts each text in 65535 units):
// a larger file is not one, and is not read.
constexpr std::size_t kMaxShellLinkFile = 1 << 20;

// The file's bytes for `link`.  Fails for a text with a NUL in it or longer
// than the format can count (65535 units).
bool WriteShellLink(const ShellLinkData& link, std::string* bytes);

// Reads a shell link file.  The target comes from the link information (the
// local base path with its common suffix, or the network share name with
// it), the Unicode form where the file has one.  Fails for anything that is
// not a well-formed shell link.
bool ReadShellLink(std::string_view bytes, ShellLinkData* link);

}  // namespace standin
