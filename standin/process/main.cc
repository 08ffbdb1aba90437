// The process entry of a program built against the stand-in: the host's
// arguments become the process's command line, then the program's own
// wmain runs as it would on Windows.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "platform/win32.h"
#include "standin/process/command_line.h"

extern "C" int wmain(int argc, WCHAR** argv);

int main(int argc, char** argv) {
  standin::SetProcessArguments(argc, argv);
  try {
    // The arguments are read again from the platform by the program itself.
    return wmain(0, nullptr);
  } catch (const std::exception& error) {
    // The simulated machine itself failed: its folder or database cannot be
    // used, or another process held it past the bound.  That is no answer
    // of Windows the program could act on, so the program is stopped.
    std::cerr << argv[0] << ": the simulated Windows machine is not usable: " << error.what()
              << "\n";
    // The program ends where it was stopped, as a terminated process does:
    // its exit handlers would only use the machine that just failed, and
    // what it held is the system's to take back.
    std::cerr.flush();
    std::_Exit(1);
  }
}
