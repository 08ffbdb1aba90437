// Eight quorvane processes at once on one machine, each installing its own
// game, round after round, then all eight removing theirs together: every
// write of every run must be there (or gone) afterwards, and the machine's
// database must stay whole.
//
// QUORVANE_STRESS_ROUNDS sets the number of rounds on xp (50), where every
// run writes an upgrade entry and shortcuts; vista and win7, with the Games
// Explorer's registrations, get a fifth of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "standin/base/unicode.h"
#include "tests/stress/stress_machine.h"

namespace stress {
namespace {

constexpr int kGames = 8;

struct Started {
  pid_t process;
  int exitStatus;
};

// Starts quorvane for every game, held until all are started, then lets
// them go together.
std::vector<Started> RunTogether(const StressMachine& machine, Action action) {
  Gate gate;
  std::vector<Started> runs;
  for (int n = 0; n < kGames; ++n) runs.push_back({Start(machine.Quorvane(n, action), &gate), -1});
  gate.Open();
  for (Started& run : runs) run.exitStatus = Finish(run.process);
  return runs;
}

// An upgrade entry with no value is no game's: a run that enumerated it
// while another run deleted it may open it with create-or-open and so make
// it anew, empty.  Nothing removes it after that.
void ReportNewEmptyEntries(const StressMachine& machine, const std::string& when,
                           std::set<std::u16string>* known) {
  for (const std::u16string& name : machine.EmptyUpgradeEntries()) {
    if (known->insert(name).second) {
      ADD_FAILURE() << "after " << when
                    << ": an empty upgrade entry is left behind: " << standin::Utf16ToUtf8(name);
    }
  }
}

class ConcurrentRuns : public testing::TestWithParam<EditionCase> {};

TEST_P(ConcurrentRuns, LoseNoWriteAndLeaveTheDatabaseWhole) {
  StressMachine machine(GetParam().edition, kGames);
  // Empty upgrade entries stay for good once there: each is reported once,
  // and the rounds go on to find whatever else goes wrong.
  std::set<std::u16string> emptyEntries;
  std::vector<int> everyGame;
  for (int n = 0; n < kGames; ++n) everyGame.push_back(n);

  const int rounds = std::max(1, CountFrom("QUORVANE_STRESS_ROUNDS", 50) / GetParam().share);
  for (int round = 1; round <= rounds; ++round) {
    // Each run removes what the last round registered, then registers anew.
    const std::vector<Started> runs = RunTogether(machine, Action::kInstall);
    for (int n = 0; n < kGames; ++n) {
      const Started& run = runs[static_cast<std::size_t>(n)];
      ASSERT_EQ(run.exitStatus, 0) << "round " << round << ", installation of game " << n
                                   << " (process " << run.process << "); its runs wrote:\n"
                                   << machine.RunLog(n);
    }
    ASSERT_EQ(machine.IntegrityCheck(), "ok") << "round " << round;
    ReportNewEmptyEntries(machine, "round " + std::to_string(round), &emptyEntries);
    const std::vector<std::string> failures = machine.CheckInstalled(everyGame, emptyEntries);
    ASSERT_TRUE(failures.empty()) << "round " << round << " of " << rounds << Lines(failures);
  }

  const std::vector<Started> runs = RunTogether(machine, Action::kRemove);
  for (int n = 0; n < kGames; ++n) {
    const Started& run = runs[static_cast<std::size_t>(n)];
    EXPECT_EQ(run.exitStatus, 0) << "removal of game " << n << " (process " << run.process
                                 << "); its runs wrote:\n"
                                 << machine.RunLog(n);
  }
  EXPECT_EQ(machine.IntegrityCheck(), "ok");
  ReportNewEmptyEntries(machine, "the removals", &emptyEntries);
  const std::vector<std::string> failures = machine.CheckInstalled({}, emptyEntries);
  EXPECT_TRUE(failures.empty()) << "after the removals" << Lines(failures);
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, ConcurrentRuns,
                         testing::Values(EditionCase{standin::Edition::kXp, 1},
                                         EditionCase{standin::Edition::kVista, 5},
                                         EditionCase{standin::Edition::kWin7, 5}),
                         EditionCaseName);

}  // namespace
}  // namespace stress
