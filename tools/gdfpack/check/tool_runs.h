// The native quorvane's runs for `gdfpack check` on Linux: each started on
// its own simulated machine, waited for, and all of them ended at once when
// the check is interrupted.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace gdfpack {

// The most runs under way at once, each in a slot of its own.
inline constexpr std::size_t kMostRuns = 16;

struct ToolExit {
  int status = -1;  // -1: it did not exit normally
  int signal = 0;   // the signal that ended it
};

// Starts `program` in the host folder `folder` on the machine `machine`,
// without arguments but -log `log` when one is named, in run slot `slot`.
// The child, or -1 (also once the check is interrupted).
pid_t StartTool(const std::string& program, const std::string& folder, const std::string& machine,
                const std::string& log, std::size_t slot);

// Waits for the run in slot `slot`; an interruption has ended it already.
ToolExit WaitForTool(pid_t child, std::size_t slot);

// Signals that end a check (SIGINT, SIGTERM, SIGHUP): from this call on,
// one of them ends the tool's runs that are under way, and Interrupted()
// says so; the caller removes what it made, then calls
// EndWithTheInterruption().
void CatchInterruptions();
bool Interrupted();
[[noreturn]] void EndWithTheInterruption();

}  // namespace gdfpack
