// The process benchmarks' way of running a built program: fork, exec, wait,
// its output discarded so that the terminal's speed is not timed.
#pragma once

#include <string>
#include <vector>

namespace bench_process {

// Runs `arguments` (the program's path first) to its end; its exit status,
// -1 when it did not exit.  `cpuSeconds` (if any) receives the processor
// time it and the children it waited for spent.
int RunToEnd(std::vector<std::string> arguments, double* cpuSeconds = nullptr);

}  // namespace bench_process
