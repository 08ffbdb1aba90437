/*
 * Logs two events and reads them back, to show that a single "Run" entry comes before them and
 * that the log is still there after switching to another machine folder and back.
 */
#include "standin/process/event_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "standin/machine/machine.h"
#include "standin/process/command_line.h"
#include "standin/testing/test_controls.h"

namespace standin {
namespace {

TEST(EventLogTest, EventsAreKeptInOrderAfterTheStartOfTheirRun) {
  ScopedTestMachine machine;
  std::array<const char*, 4> argv = {"/opt/game tools/quorvane", "-game",
                                     "C:\\Games\\Lanterns of Ostry", nullptr};
  // Has to come before the first AppendEvent, which takes the "Run" text from the kept arguments.
  SetProcessArguments(3, const_cast<char**>(argv.data()));
  // Its destructor also runs when an ASSERT returns early, so later tests do not inherit these
  // arguments.
  struct Restore {
    ~Restore() {
      std::array<const char*, 2> plain = {"quorvane", nullptr};
      SetProcessArguments(1, const_cast<char**>(plain.data()));
    }
  } restore;
  AppendEvent("MessageBox", "Usage", "quorvane [-game DIR] [-remove] GDF.dll");
  AppendEvent("Sleep", "", "1000");
  UseMachineFolder("");
  UseMachineFolder(machine.folder());

  const std::vector<MachineEvent> events = ReadEvents();
  ASSERT_EQ(3u, events.size());
  EXPECT_LT(events[0].id, events[1].id);
  EXPECT_EQ("Run", events[0].kind);
  // Cutting the folder from argv[0] also removes its space, so the name needs no quotes.
  EXPECT_EQ("quorvane -game \"C:\\Games\\Lanterns of Ostry\"", events[0].text);
  EXPECT_EQ("MessageBox", events[1].kind);
  EXPECT_EQ("Usage", events[1].caption);
  EXPECT_EQ("quorvane [-game DIR] [-remove] GDF.dll", events[1].text);
  EXPECT_EQ("Sleep", events[2].kind);
  EXPECT_EQ("1000", events[2].text);
  for (const MachineEvent& event : events) EXPECT_EQ(getpid(), event.pid);
}

}  // namespace
}  // namespace standin
