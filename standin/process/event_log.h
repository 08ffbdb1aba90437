// The machine's log of what a person would have seen or waited for (message
// boxes, pauses), kept in the machine database's events table.  Each
// process's first entry in a machine's log is a "Run" whose text is its
// command line, so that the log shows which run did what.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct MachineEvent {
  std::int64_t id;
  std::string kind;  // "Run", "MessageBox", "Sleep"
  std::string caption;
  std::string text;
  std::int64_t pid;
};

// Adds an entry to the log of the machine this process uses, after the
// "Run" entry that starts this process's run when it has none there yet.
void AppendEvent(std::string_view kind, std::string_view caption, std::string_view text);

// The whole log, oldest first.
std::vector<MachineEvent> ReadEvents();

}  // namespace standin
