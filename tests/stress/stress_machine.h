// A simulated machine for the stress tests, with games packed by gdfpack in
// folders of its drive C, the built quorvane run against it, and what the
// machine holds read back from its registry, its database file and its
// game task folders.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "standin/machine/machine_settings.h"
#include "tests/stress/launch.h"

namespace stress {

// A count for a test: the environment variable `name` when it holds a
// positive number, else `fallback`.
int CountFrom(const char* name, int fallback);

// An edition a stress test runs on, with its share of the test's count:
// the slower editions run the count divided by `share`.
struct EditionCase {
  standin::Edition edition;
  int share;
};

// Names the case in test listings and in the names of the instances.
void PrintTo(const EditionCase& editionCase, std::ostream* out);
std::string EditionCaseName(const testing::TestParamInfo<EditionCase>& info);

// Failure lines for a message, each on a line of its own.
std::string Lines(const std::vector<std::string>& lines);

// What quorvane does in a run.
enum class Action { kInstall, kRemove };

struct Game {
  std::string hostFolder;                    // where quorvane runs
  std::u16string modulePath;                 // C:\Games\Stress N\game_gdf.dll
  std::u16string installPath;                // C:\Games\Stress N\  (as quorvane passes it)
  std::map<std::string, std::string> tasks;  // the task tree one installation makes
};

// One entry below an upgrade key, with every value it holds.
struct UpgradeEntry {
  std::u16string name;
  std::map<std::u16string, std::u16string> values;  // REG_SZ text by value name
  std::size_t subkeys = 0;
};

class StressMachine {
 public:
  // A fresh machine of `edition` (pauses skipped) with `games` games.
  StressMachine(standin::Edition edition, int games);
  StressMachine(const StressMachine&) = delete;
  StressMachine& operator=(const StressMachine&) = delete;
  ~StressMachine();

  const std::vector<Game>& games() const { return games_; }
  standin::Edition edition() const { return edition_; }

  // quorvane for `game`; its output goes to a log of that game's runs.
  Command Quorvane(int game, Action action) const;
  // Runs quorvane for `game` to its end; its exit status.
  int Run(int game, Action action) const;
  // The log of the game's runs (what they wrote to standard error).
  std::string RunLog(int game) const;
  // A file of that name in the folder of the logs.
  std::string LogFile(const std::string& name) const;

  // Read back from the machine, each through a fresh look.
  // Entries below the machine (true) or the per-user upgrade key.
  std::vector<UpgradeEntry> UpgradeEntries(bool machineKey) const;
  // Every key below the Games Explorer's key of registrations, complete or
  // not, and the registrations that count.
  std::vector<std::u16string> GameKeys() const;
  std::vector<std::u16string> RegisteredModules() const;
  // Every game task folder (by its ID's text) below the common and the
  // user's GameExplorer folders, with its task tree.
  std::map<std::string, std::map<std::string, std::string>> TaskFolders() const;
  // SQLite's own check of machine.db, through a connection of its own: "ok"
  // or what is wrong.
  std::string IntegrityCheck() const;

  // Upgrade entries (under either key) with no value and no subkey.
  std::set<std::u16string> EmptyUpgradeEntries() const;

  // Failures (empty when none) of the state that `installed` games of this
  // edition's mechanism leave, and nothing else; upgrade entries named in
  // `passOver` are not looked at.
  std::vector<std::string> CheckInstalled(const std::vector<int>& installed,
                                          const std::set<std::u16string>& passOver = {}) const;

 private:
  standin::Edition edition_;
  std::string root_, machine_;
  std::vector<Game> games_;
};

}  // namespace stress
