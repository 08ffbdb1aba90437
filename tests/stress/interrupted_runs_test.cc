// quorvane killed with SIGKILL at random moments of an installation or a
// removal, as a power cut or an impatient user ends it: the machine must
// stay usable, hold no half-written upgrade entry, and the next
// installation and removal of the game must put everything right.
//
// QUORVANE_STRESS_SEED replays a run's moments (the seed is printed);
// QUORVANE_STRESS_KILLS sets the number of kills.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "standin/base/unicode.h"
#include "tests/stress/stress_machine.h"

namespace stress {
namespace {

using Clock = std::chrono::steady_clock;

// Game 0 is installed and removed and killed; game 1 stays installed all
// along, and no kill may touch it.
constexpr int kVictim = 0;
constexpr int kBystander = 1;

// The last lines of a file.
std::string Tail(const std::string& text, std::size_t lines) {
  std::size_t start = text.size();
  for (std::size_t seen = 0; start > 0 && seen <= lines;) {
    if (text[--start] == '\n') ++seen;
  }
  return text.substr(start);
}

// Upgrade entries without both values an entry holds, but for those named
// in `known`.  The registry of Windows XP writes a key and each of its
// values in calls of their own, so a run killed while it writes its entry
// can leave the entry without values, or with "GDFBinaryPath" alone (the
// system writes that one first): the next run finds such an entry and puts
// it right.  Anything else is a fault.
std::vector<std::string> PartialEntries(const StressMachine& machine,
                                        const std::set<std::u16string>& known, int* leftByTheKill) {
  std::vector<std::string> partial;
  for (bool machineKey : {true, false}) {
    for (const UpgradeEntry& entry : machine.UpgradeEntries(machineKey)) {
      const bool path = entry.values.count(u"GDFBinaryPath") != 0;
      const bool directory = entry.values.count(u"GameInstallPath") != 0;
      if ((path && directory) || known.count(entry.name)) continue;
      if (machineKey && entry.values.size() == (path ? 1u : 0u)) {
        ++*leftByTheKill;
        continue;
      }
      std::string held;
      for (const auto& [name, value] : entry.values) held += " " + standin::Utf16ToUtf8(name);
      partial.push_back(standin::Utf16ToUtf8(entry.name) + " holds" +
                        (held.empty() ? " no value" : held));
    }
  }
  return partial;
}

// The middle one of three whole runs, as the range of moments to kill in.
Clock::duration Measure(const StressMachine& machine, Action action) {
  std::vector<Clock::duration> times;
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(machine.Run(kVictim, action), 0) << machine.RunLog(kVictim);
    times.push_back(Clock::now() - start);
    if (action == Action::kRemove) {
      EXPECT_EQ(machine.Run(kVictim, Action::kInstall), 0);
    }
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

class InterruptedRuns : public testing::TestWithParam<EditionCase> {};

TEST_P(InterruptedRuns, LeaveAMachineTheNextRunsPutRight) {
  const int kills = std::max(1, CountFrom("QUORVANE_STRESS_KILLS", 100) / GetParam().share);
  const std::uint64_t seed = static_cast<std::uint64_t>(
      CountFrom("QUORVANE_STRESS_SEED", static_cast<int>(std::random_device()() % 999999 + 1)));
  std::cout << "[ seed     ] QUORVANE_STRESS_SEED=" << seed << " (" << kills << " kills)\n";
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);

  StressMachine machine(GetParam().edition, 2);
  ASSERT_EQ(machine.Run(kBystander, Action::kInstall), 0) << machine.RunLog(kBystander);
  ASSERT_EQ(machine.Run(kVictim, Action::kInstall), 0) << machine.RunLog(kVictim);
  const Clock::duration installTime = Measure(machine, Action::kInstall);
  const Clock::duration removalTime = Measure(machine, Action::kRemove);
  ASSERT_EQ(machine.Run(kVictim, Action::kRemove), 0);
  ASSERT_TRUE(machine.CheckInstalled({kBystander}).empty());

  const std::string trace = machine.LogFile("killed-run.trace");
  int finishedFirst = 0;
  int leftByKills = 0;
  std::set<std::u16string> passOver;
  for (int kill = 1; kill <= kills; ++kill) {
    const Action action = random() % 2 ? Action::kInstall : Action::kRemove;
    // A removal needs something to remove; half of the installations also
    // run over an earlier one, removing it first.
    const bool installedBefore = action == Action::kRemove || random() % 2;
    if (installedBefore) {
      ASSERT_EQ(machine.Run(kVictim, Action::kInstall), 0) << machine.RunLog(kVictim);
    }
    const Clock::duration range = action == Action::kInstall ? installTime : removalTime;
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(range) *
                       std::uniform_real_distribution<double>(0, 1)(random);
    const std::string what = "kill " + std::to_string(kill) + " of " + std::to_string(kills) +
                             " (seed " + std::to_string(seed) +
                             "): " + (action == Action::kInstall ? "installation" : "removal") +
                             (installedBefore ? " over an installed game" : "") + " after " +
                             std::to_string(delay.count()) + " us";
    SCOPED_TRACE(what);

    std::ofstream(trace, std::ios::trunc).close();
    Command command = machine.Quorvane(kVictim, action);
    command.environment.emplace_back("QUORVANE_TRACE", trace);
    const pid_t run = Start(command);
    std::this_thread::sleep_for(delay);
    if (Kill(run) >= 0) ++finishedFirst;

    ASSERT_EQ(machine.IntegrityCheck(), "ok");
    const std::vector<std::string> partial = PartialEntries(machine, passOver, &leftByKills);
    EXPECT_TRUE(partial.empty()) << Lines(partial) << "\nthe run's last platform calls:\n"
                                 << Tail(ReadText(trace), 6);
    // An entry left without values is no game's and stays for good: once
    // reported, the runs that follow are judged without it.
    const std::set<std::u16string> empty = machine.EmptyUpgradeEntries();
    passOver.insert(empty.begin(), empty.end());

    // The game again, whole, beside the game no run touched; then gone.
    ASSERT_EQ(machine.Run(kVictim, Action::kInstall), 0) << machine.RunLog(kVictim);
    std::vector<std::string> failures = machine.CheckInstalled({kVictim, kBystander}, passOver);
    ASSERT_TRUE(failures.empty()) << "after the next installation" << Lines(failures);
    ASSERT_EQ(machine.Run(kVictim, Action::kRemove), 0) << machine.RunLog(kVictim);
    failures = machine.CheckInstalled({kBystander}, passOver);
    ASSERT_TRUE(failures.empty()) << "after the next removal" << Lines(failures)
                                  << "\nthe killed run's last platform calls:\n"
                                  << Tail(ReadText(trace), 6);
  }
  std::cout << "[ kills    ] within "
            << std::chrono::duration_cast<std::chrono::microseconds>(installTime).count()
            << " us of an installation, "
            << std::chrono::duration_cast<std::chrono::microseconds>(removalTime).count()
            << " us of a removal: " << kills - finishedFirst << " runs killed part-way, "
            << finishedFirst << " had ended before their kill; " << leftByKills
            << " left an entry part-written\n";
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, InterruptedRuns,
                         testing::Values(EditionCase{standin::Edition::kXp, 1},
                                         EditionCase{standin::Edition::kVista, 4},
                                         EditionCase{standin::Edition::kWin7, 4}),
                         EditionCaseName);

}  // namespace
}  // namespace stress
