// The per-user twin, quorvane-user, end to end.  A standard user registers and removes the
// sample game for themself on every edition, where quorvane (all users) is refused; and what
// each program does when the other scope already holds the game, as Windows documents it for
// AddGame ("install the GDF for only the current user and then try to install the GDF for all
// users. You must first remove the game from the current users").
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/machine.h"
#include "tests/e2e/machine_state.h"
#include "tests/testing/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

// What a machine holds of the game, read through the machine in use.
struct Held {
  std::size_t registrations = 0;
  std::uint32_t scope = 0;  // of the first registration
  std::size_t machineEntries = 0;
  std::size_t userEntries = 0;
  std::size_t commonShortcuts = 0;
  std::size_t userShortcuts = 0;
};

class PerUserMachine {
 public:
  explicit PerUserMachine(const std::vector<std::string>& options) {
    char pattern[] = "/tmp/quorvane-per-user-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    machine_ = root_ + "/machine";
    std::vector<std::string> init = {QUORVANE_MACHINE_TOOL, "init", "--skip-pause", machine_};
    init.insert(init.end(), options.begin(), options.end());
    const auto made = RunProgram(init, "", {});
    EXPECT_EQ(made.exitStatus, 0) << made.errors;
    game_ = machine_ + "/drive_c/Games/Ostry";
    fs::create_directories(game_);
    const auto packed = RunProgram(
        {GDFPACK, QUORVANE_SOURCE_DIR "/samples/demo_game.xml", "-o", game_ + "/game_gdf.dll"}, "",
        {});
    EXPECT_EQ(packed.exitStatus, 0) << packed.errors;
  }
  ~PerUserMachine() {
    standin::UseMachineFolder("");
    fs::remove_all(root_);
  }

  // Runs quorvane (all users) or quorvane-user in the game's folder; its exit status.
  int Run(bool perUser, const std::vector<std::string>& arguments = {}) const {
    std::vector<std::string> argv = {perUser ? QUORVANE_USER_BINARY : QUORVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, game_, {{"QUORVANE_MACHINE", machine_}}).exitStatus;
  }

  // Changes who runs the programs next: the user, and whether elevated.
  void Become(const std::string& user, bool elevated) const {
    standin::UseMachineFolder(machine_);
    standin::MachineSettings settings = standin::ReadSettings();
    settings.user = user;
    settings.elevated = elevated;
    standin::WriteSettings(settings);
    standin::UseMachineFolder("");
  }

  // Every user's registrations, the upgrade entries and the current user's
  // task shortcuts (the roots: common, then the user's).
  Held Read() const {
    standin::UseMachineFolder(machine_);
    Held held;
    const auto games = standin::ListAllGameRegistrations();
    held.registrations = games.size();
    if (!games.empty()) held.scope = games[0].installScope;
    held.machineEntries = e2e::UpgradeEntryCount();
    held.userEntries = e2e::UserUpgradeEntryCount();
    const std::vector<std::string> roots = e2e::TaskRoots();
    held.commonShortcuts = e2e::FileCount(roots[0]);
    held.userShortcuts = e2e::FileCount(roots[1]);
    standin::UseMachineFolder("");
    return held;
  }

 private:
  std::string root_, machine_, game_;
};

void ExpectNothing(const Held& held, const std::string& when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(held.registrations, 0u);
  EXPECT_EQ(held.machineEntries, 0u);
  EXPECT_EQ(held.userEntries, 0u);
  EXPECT_EQ(held.commonShortcuts, 0u);
  EXPECT_EQ(held.userShortcuts, 0u);
}

class StandardUser : public testing::TestWithParam<standin::Edition> {};

// Each edition's mechanism, for the current user: Vista's and 7's Games
// Explorer with the current-user scope (Vista with the tool's shortcuts in
// the user's folder), else the per-user upgrade entry with those shortcuts.
TEST_P(StandardUser, InstallsAndRemovesForThemselfButNotForAllUsers) {
  const standin::Edition edition = GetParam();
  const PerUserMachine machine({"--standard-user", "--edition", standin::EditionName(edition)});
  const bool explorer = edition == standin::Edition::kVista || edition == standin::Edition::kWin7;
  const std::size_t shortcuts = edition == standin::Edition::kWin7 ? 0 : 6;

  EXPECT_EQ(machine.Run(false), 1);
  ExpectNothing(machine.Read(), "quorvane refused");

  // Installed twice: the second run replaces the first.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("installation " + std::to_string(run + 1));
    ASSERT_EQ(machine.Run(true), 0);
    const Held held = machine.Read();
    EXPECT_EQ(held.registrations, explorer ? 1u : 0u);
    if (explorer) {
      EXPECT_EQ(held.scope, static_cast<std::uint32_t>(GIS_CURRENT_USER));
    }
    EXPECT_EQ(held.userEntries, explorer ? 0u : 1u);
    EXPECT_EQ(held.machineEntries, 0u);
    EXPECT_EQ(held.userShortcuts, shortcuts);
    EXPECT_EQ(held.commonShortcuts, 0u);
  }

  EXPECT_EQ(machine.Run(true, {"-remove"}), 0);
  ExpectNothing(machine.Read(), "after quorvane-user -remove");
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, StandardUser, testing::ValuesIn(standin::kEditions),
                         [](const auto& info) { return standin::EditionName(info.param); });

class OtherScopeHoldsTheGame : public testing::TestWithParam<standin::Edition> {};

// quorvane over the same user's per-user registration: its removal takes that
// registration away (the Games Explorer's removal knows no scope), then it
// registers the game for all users.
TEST_P(OtherScopeHoldsTheGame, AllUsersOverOwnPerUserMovesIt) {
  const PerUserMachine machine({"--edition", standin::EditionName(GetParam())});
  ASSERT_EQ(machine.Run(true), 0);
  EXPECT_EQ(machine.Run(false), 0);
  const Held held = machine.Read();
  EXPECT_EQ(held.registrations, 1u);
  EXPECT_EQ(held.scope, static_cast<std::uint32_t>(GIS_ALL_USERS));
  EXPECT_EQ(held.userShortcuts, 0u);
  EXPECT_EQ(held.commonShortcuts, GetParam() == standin::Edition::kVista ? 6u : 0u);
}

// quorvane run by another user over a per-user registration: AddGame and
// InstallGame answer E_FAIL until that user removes it; nothing changes.
TEST_P(OtherScopeHoldsTheGame, AllUsersOverAnotherUsersPerUserFails) {
  const PerUserMachine machine({"--edition", standin::EditionName(GetParam())});
  machine.Become("alice", false);
  ASSERT_EQ(machine.Run(true), 0);
  machine.Become("bob", true);
  EXPECT_EQ(machine.Run(false), 1);
  Held held = machine.Read();
  EXPECT_EQ(held.registrations, 1u);
  EXPECT_EQ(held.scope, static_cast<std::uint32_t>(GIS_CURRENT_USER));
  EXPECT_EQ(held.commonShortcuts, 0u);

  machine.Become("alice", false);
  EXPECT_EQ(machine.Run(true, {"-remove"}), 0);
  machine.Become("bob", true);
  EXPECT_EQ(machine.Run(false), 0);
  held = machine.Read();
  EXPECT_EQ(held.registrations, 1u);
  EXPECT_EQ(held.scope, static_cast<std::uint32_t>(GIS_ALL_USERS));
}

// quorvane-user run by a standard user over an all-users registration: its
// removal and its installation (the update of a registration for all users)
// are refused, and the registration with its shortcuts stays.
TEST_P(OtherScopeHoldsTheGame, PerUserOverAllUsersFailsAndLeavesIt) {
  const PerUserMachine machine({"--edition", standin::EditionName(GetParam())});
  ASSERT_EQ(machine.Run(false), 0);
  const Held before = machine.Read();
  machine.Become("", false);
  EXPECT_EQ(machine.Run(true), 1);
  EXPECT_EQ(machine.Run(true, {"-remove"}), 1);
  const Held after = machine.Read();
  EXPECT_EQ(after.registrations, 1u);
  EXPECT_EQ(after.scope, static_cast<std::uint32_t>(GIS_ALL_USERS));
  EXPECT_EQ(after.commonShortcuts, before.commonShortcuts);
  EXPECT_EQ(after.userShortcuts, 0u);
}

INSTANTIATE_TEST_SUITE_P(GamesExplorer, OtherScopeHoldsTheGame,
                         testing::Values(standin::Edition::kVista, standin::Edition::kWin7),
                         [](const auto& info) { return standin::EditionName(info.param); });

// Without a Games Explorer the two scopes' upgrade entries are separate keys:
// each program writes and removes its own, and both may be there at once.
TEST(OtherScopeWithoutGamesExplorer, EachProgramKeepsToItsOwnEntry) {
  for (standin::Edition edition : {standin::Edition::kXp, standin::Edition::kWin10}) {
    SCOPED_TRACE(standin::EditionName(edition));
    const PerUserMachine machine({"--edition", standin::EditionName(edition)});
    ASSERT_EQ(machine.Run(false), 0);
    machine.Become("", false);
    EXPECT_EQ(machine.Run(true), 0);
    Held held = machine.Read();
    EXPECT_EQ(held.machineEntries, 1u);
    EXPECT_EQ(held.userEntries, 1u);
    EXPECT_EQ(held.commonShortcuts, 6u);
    EXPECT_EQ(held.userShortcuts, 6u);

    EXPECT_EQ(machine.Run(true, {"-remove"}), 0);
    held = machine.Read();
    EXPECT_EQ(held.userEntries, 0u);
    EXPECT_EQ(held.userShortcuts, 0u);
    EXPECT_EQ(held.machineEntries, 1u);
    EXPECT_EQ(held.commonShortcuts, 6u);
  }
}

}  // namespace
