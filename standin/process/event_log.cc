#include "standin/process/event_log.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <mutex>

#include "standin/base/unicode.h"
#include "standin/database/database.h"
#include "standin/machine/machine.h"
#include "standin/process/command_line.h"

namespace standin {
namespace {

std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The process's command line with the program named by its file name alone.
std::string RunCommandLine() {
  std::vector<std::u16string> argv = ProcessArguments();
  if (!argv.empty()) argv[0] = argv[0].substr(argv[0].find_last_of(u"/\\") + 1);
  return Utf16ToUtf8(BuildCommandLine(argv));
}

}  // namespace

void AppendEvent(std::string_view kind, std::string_view caption, std::string_view text) {
  sqlite3* db = MachineDatabase();
  std::lock_guard<std::mutex> use(DatabaseMutex());
  // A process's first entry in this machine's log is preceded by one that
  // marks where its run begins, with its command line.
  std::vector<std::array<std::string, 3>> rows;
  if (!RunStartLogged()) {
    rows.push_back({"Run", "", RunCommandLine()});
    NoteRunStartLogged();
  }
  rows.push_back({std::string(kind), std::string(caption), std::string(text)});
  for (const auto& row : rows) {
    Query insert(db,
                 "INSERT INTO events(kind, caption, text, time, pid) "
                 "VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.BindText(1, row[0]).BindText(2, row[1]).BindText(3, row[2]);
    insert.Bind(4, NowMilliseconds()).Bind(5, static_cast<std::int64_t>(getpid()));
    insert.Next();
  }
}

std::vector<MachineEvent> ReadEvents() {
  sqlite3* db = MachineDatabase();
  std::lock_guard<std::mutex> use(DatabaseMutex());
  std::vector<MachineEvent> events;
  Query select(db, "SELECT id, kind, caption, text, pid FROM events ORDER BY id");
  while (select.Next()) {
    events.push_back(
        {select.Number(0), select.Bytes(1), select.Bytes(2), select.Bytes(3), select.Number(4)});
  }
  return events;
}

}  // namespace standin
