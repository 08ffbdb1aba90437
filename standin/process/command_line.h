// The process's command line: built from the host's argv so that
// CommandLineToArgvW splits it back into exactly that argv.
//
// Faults, by site (fault_site.h):
//   GetCommandLineW cannot fail: a fault armed there is spent without effect.
//   CommandLineToArgvW: kFail and kOutOfMemory return NULL, with the code
//     inside an armed 0x8007xxxx result, else ERROR_NOT_ENOUGH_MEMORY.
//   kNoInterface is spent without effect.
#pragma once

#include <string>
#include <vector>

namespace standin {

// Called first thing by the stand-in's main: keeps the host's argv (UTF-8,
// converted exactly to UTF-16) and builds the command line from it.
void SetProcessArguments(int argc, char** argv);

// The argv kept by SetProcessArguments; {"quorvane"} when it was never called.
const std::vector<std::u16string>& ProcessArguments();

// The command line built from that argv, as GetCommandLineW hands it out; it
// stays in place until SetProcessArguments is called again.
char16_t* ProcessCommandLine();

// Writes argv as one command line that CommandLineToArgvW splits back into
// exactly argv.  Element 0 follows the program-name rule: it is quoted when it
// is empty or holds a space or tab, and left bare otherwise.  A program name
// cannot be written at all when it holds a double quote and also starts with
// one or holds a space or tab (the quoted form ends at the first quote, the
// bare form at the first space); such a name loses its double quotes, which
// no Windows file name can hold anyway.
std::u16string BuildCommandLine(const std::vector<std::u16string>& argv);

// Splits a command line with CommandLineToArgvW's rules, as a vector.  An
// empty command line gives no elements here (CommandLineToArgvW answers the
// program's own path for it).
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

}  // namespace standin
