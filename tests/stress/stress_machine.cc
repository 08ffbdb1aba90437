#include "tests/stress/stress_machine.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "standin/base/guid_string.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/machine.h"
#include "standin/registry_store/registry_store.h"
#include "tests/testing/task_tree.h"

namespace stress {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kMachineUpgradeKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindow"
    u"sUpgrade";
constexpr char16_t kUserUpgradeKey[] =
    u"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
    u"GamesToFindOnWindowsUpgrade";
constexpr char16_t kGamesKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games";

// Game n has n % 3 play tasks besides the primary one, and one support task.
std::string GdfOf(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "{5A1E55ED-0000-4000-8000-%012d}", n);
  std::string gdf =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<GameDefinitionFile "
      "xmlns:baseTypes=\"urn:schemas-microsoft-com:GamesExplorerBaseTypes."
      "v1\"\n"
      "                    "
      "xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">\n"
      "  <GameDefinition gameID=\"" +
      std::string(id) +
      "\">\n"
      "    <Name>Stress Game " +
      std::to_string(n) +
      "</Name>\n"
      "    <GameExecutables><GameExecutable "
      "path=\"game.exe\"/></GameExecutables>\n"
      "    <ExtendedProperties><GameTasks>\n"
      "      <Play>\n"
      "        <Primary><FileTask path=\"game.exe\" arguments=\"-slot " +
      std::to_string(n) + "\"/></Primary>\n";
  for (int task = 1; task <= n % 3; ++task) {
    gdf += "        <Task index=\"" + std::to_string(task) + "\" name=\"Mode " +
           std::to_string(task) + "\"><FileTask path=\"game.exe\" arguments=\"-mode " +
           std::to_string(task) + "\"/></Task>\n";
  }
  gdf +=
      "      </Play>\n"
      "      <Support><Task index=\"0\" name=\"Read me\"><FileTask "
      "path=\"readme.txt\"/></Task>"
      "</Support>\n"
      "    </GameTasks></ExtendedProperties>\n"
      "  </GameDefinition>\n"
      "</GameDefinitionFile>\n";
  return gdf;
}

std::map<std::string, std::string> TasksOf(int n, const std::string& install) {
  const std::string game = install + "game.exe | ";
  std::map<std::string, std::string> tasks = {
      {"PlayTasks/0/Play.lnk", game + "-slot " + std::to_string(n) + " | " + install},
      {"SupportTasks/0/Read me.lnk", install + "readme.txt |  | " + install}};
  for (int task = 1; task <= n % 3; ++task) {
    tasks["PlayTasks/" + std::to_string(task) + "/Mode " + std::to_string(task) + ".lnk"] =
        game + "-mode " + std::to_string(task) + " | " + install;
  }
  return tasks;
}

std::string Text(const std::u16string& text) { return standin::Utf16ToUtf8(text); }

}  // namespace

void PrintTo(const EditionCase& editionCase, std::ostream* out) {
  *out << standin::EditionName(editionCase.edition);
}

std::string EditionCaseName(const testing::TestParamInfo<EditionCase>& info) {
  return standin::EditionName(info.param.edition);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

int CountFrom(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 && value < 1000000 ? static_cast<int>(value) : fallback;
}

StressMachine::StressMachine(standin::Edition edition, int games) : edition_(edition) {
  char pattern[] = "/tmp/quorvane-stress-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
  root_ = pattern;
  machine_ = root_ + "/machine";
  fs::create_directories(root_ + "/logs");
  const std::string initLog = root_ + "/logs/init.log";
  if (Finish(Start({{QUORVANE_MACHINE_TOOL, "init", "--skip-pause", "--edition",
                     standin::EditionName(edition), machine_},
                    "",
                    {},
                    initLog})) != 0) {
    throw std::runtime_error("quorvane-machine init failed: " + ReadText(initLog));
  }
  for (int n = 0; n < games; ++n) {
    const std::string name = "Stress " + std::to_string(n);
    Game game;
    game.hostFolder = machine_ + "/drive_c/Games/" + name;
    game.installPath = u"C:\\Games\\" + standin::Utf8ToUtf16(name) + u"\\";
    game.modulePath = game.installPath + u"game_gdf.dll";
    game.tasks = TasksOf(n, Text(game.installPath));
    fs::create_directories(game.hostFolder);
    const std::string gdf = root_ + "/game" + std::to_string(n) + ".xml";
    std::ofstream(gdf) << GdfOf(n);
    const std::string packLog = root_ + "/logs/gdfpack.log";
    if (Finish(Start({{GDFPACK, gdf, "-o", game.hostFolder + "/game_gdf.dll"}, "", {}, packLog})) !=
        0) {
      throw std::runtime_error("gdfpack failed: " + ReadText(packLog));
    }
    games_.push_back(std::move(game));
  }
}

StressMachine::~StressMachine() {
  standin::UseMachineFolder("");
  std::error_code ignored;
  if (!std::getenv("QUORVANE_STRESS_KEEP")) fs::remove_all(root_, ignored);
}

Command StressMachine::Quorvane(int game, Action action) const {
  Command command;
  command.argv = {QUORVANE_BINARY};
  if (action == Action::kRemove) command.argv.push_back("-remove");
  command.folder = games_.at(static_cast<std::size_t>(game)).hostFolder;
  command.environment = {{"QUORVANE_MACHINE", machine_}};
  command.outputFile = LogFile("game" + std::to_string(game) + ".log");
  return command;
}

int StressMachine::Run(int game, Action action) const {
  return Finish(Start(Quorvane(game, action)));
}

std::string StressMachine::LogFile(const std::string& name) const {
  return root_ + "/logs/" + name;
}

std::string StressMachine::RunLog(int game) const {
  return ReadText(LogFile("game" + std::to_string(game) + ".log"));
}

std::vector<UpgradeEntry> StressMachine::UpgradeEntries(bool machineKey) const {
  standin::UseMachineFolder(machine_);
  standin::RegistryStore store(standin::MachineDatabase());
  std::vector<UpgradeEntry> entries;
  const auto key = store.OpenKey(store.RootKey(machineKey ? standin::RegistryRoot::kLocalMachine
                                                          : standin::RegistryRoot::kCurrentUser),
                                 machineKey ? kMachineUpgradeKey : kUserUpgradeKey, false);
  if (!key) return entries;
  for (const standin::RegistrySubkey& subkey : store.Subkeys(*key)) {
    UpgradeEntry entry;
    entry.name = subkey.name;
    entry.subkeys = store.Subkeys(subkey.id).size();
    for (const standin::RegistryValue& value : store.Values(subkey.id)) {
      entry.values[value.name] =
          value.type == 1 ? standin::RegistryStringText(value.data)
                          : u"(type " + standin::Utf8ToUtf16(std::to_string(value.type)) + u")";
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::u16string> StressMachine::GameKeys() const {
  standin::UseMachineFolder(machine_);
  standin::RegistryStore store(standin::MachineDatabase());
  const auto key =
      store.OpenKey(store.RootKey(standin::RegistryRoot::kLocalMachine), kGamesKey, false);
  return key ? store.SubkeyNames(*key) : std::vector<std::u16string>();
}

std::vector<std::u16string> StressMachine::RegisteredModules() const {
  standin::UseMachineFolder(machine_);
  std::vector<std::u16string> modules;
  for (const standin::GameRegistration& game : standin::ListGameRegistrations()) {
    modules.push_back(game.gdfBinaryPath);
  }
  return modules;
}

std::map<std::string, std::map<std::string, std::string>> StressMachine::TaskFolders() const {
  standin::UseMachineFolder(machine_);
  std::map<std::string, std::map<std::string, std::string>> folders;
  const std::u16string roots[] = {testing_support::GameTaskRoot(CSIDL_COMMON_APPDATA),
                                  testing_support::GameTaskRoot(CSIDL_LOCAL_APPDATA)};
  for (const std::u16string& root : roots) {
    std::string host;
    if (!standin::WindowsToHostPath(root, &host) || !fs::is_directory(host)) continue;
    for (const auto& folder : fs::directory_iterator(host)) {
      const std::string name = folder.path().filename().string();
      folders[name] = testing_support::ReadTaskTree(root + u"\\" + standin::Utf8ToUtf16(name));
    }
  }
  return folders;
}

std::string StressMachine::IntegrityCheck() const {
  sqlite3* db = nullptr;
  const std::string path = machine_ + "/machine.db";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return "cannot open " + path + ": " + message;
  }
  sqlite3_busy_timeout(db, 10000);
  std::string report;
  for (const char* check : {"PRAGMA integrity_check", "PRAGMA foreign_key_check"}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, check, -1, &statement, nullptr) != SQLITE_OK) {
      report += std::string(check) + ": " + sqlite3_errmsg(db) + "\n";
      continue;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      const std::string row = text ? reinterpret_cast<const char*>(text) : "(null)";
      // integrity_check answers one row "ok"; foreign_key_check no row at all.
      if (row != "ok") report += std::string(check) + ": " + row + "\n";
    }
    if (rc != SQLITE_DONE) report += std::string(check) + ": " + sqlite3_errmsg(db) + "\n";
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return report.empty() ? "ok" : report;
}

std::set<std::u16string> StressMachine::EmptyUpgradeEntries() const {
  std::set<std::u16string> empty;
  for (bool machineKey : {true, false}) {
    for (const UpgradeEntry& entry : UpgradeEntries(machineKey)) {
      if (entry.values.empty() && entry.subkeys == 0) empty.insert(entry.name);
    }
  }
  return empty;
}

std::vector<std::string> StressMachine::CheckInstalled(
    const std::vector<int>& installed, const std::set<std::u16string>& passOver) const {
  std::vector<std::string> failures;
  auto fail = [&](const std::string& what) { failures.push_back(what); };

  std::map<std::u16string, int> gameOfModule;
  for (int n : installed) gameOfModule[games_.at(static_cast<std::size_t>(n)).modulePath] = n;

  // The ID each installed game has, by the mechanism of this edition.
  std::map<int, std::string> idOf;
  auto machineEntries = UpgradeEntries(true);
  auto userEntries = UpgradeEntries(false);
  for (auto* entries : {&machineEntries, &userEntries}) {
    entries->erase(
        std::remove_if(entries->begin(), entries->end(),
                       [&](const UpgradeEntry& entry) { return passOver.count(entry.name) != 0; }),
        entries->end());
  }
  for (const UpgradeEntry& entry : userEntries) {
    fail("an entry below the per-user upgrade key: " + Text(entry.name));
  }
  if (edition_ == standin::Edition::kXp) {
    for (const UpgradeEntry& entry : machineEntries) {
      const auto module = entry.values.find(u"GDFBinaryPath");
      const auto install = entry.values.find(u"GameInstallPath");
      if (module == entry.values.end() || install == entry.values.end() ||
          entry.values.size() != 2 || entry.subkeys != 0) {
        std::string held;
        for (const auto& [name, value] : entry.values) held += " " + Text(name) + "=" + Text(value);
        fail("upgrade entry " + Text(entry.name) +
             " is not whole:" + (held.empty() ? " no values" : held) +
             (entry.subkeys ? ", " + std::to_string(entry.subkeys) + " subkeys" : ""));
        continue;
      }
      GUID id;
      if (!standin::ParseGuid(entry.name, &id)) fail("upgrade entry named " + Text(entry.name));
      const auto game = gameOfModule.find(module->second);
      if (game == gameOfModule.end()) {
        fail("upgrade entry " + Text(entry.name) +
             " for a game not installed: " + Text(module->second));
        continue;
      }
      if (install->second != games_[static_cast<std::size_t>(game->second)].installPath) {
        fail("upgrade entry of " + Text(module->second) + " with GameInstallPath " +
             Text(install->second));
      }
      if (!idOf.emplace(game->second, Text(entry.name)).second) {
        fail("a second upgrade entry for " + Text(module->second));
      }
    }
  } else {
    for (const UpgradeEntry& entry : machineEntries) {
      fail("an upgrade entry with a Games Explorer present: " + Text(entry.name));
    }
  }

  const auto gameKeys = GameKeys();
  if (edition_ == standin::Edition::kXp) {
    for (const auto& key : gameKeys) fail("a Games Explorer registration on xp: " + Text(key));
  } else {
    standin::UseMachineFolder(machine_);
    const auto registrations = standin::ListGameRegistrations();
    if (registrations.size() != gameKeys.size()) {
      fail(std::to_string(gameKeys.size() - registrations.size()) +
           " incomplete registration keys below the Games Explorer's key");
    }
    for (const standin::GameRegistration& registration : registrations) {
      const auto game = gameOfModule.find(registration.gdfBinaryPath);
      if (game == gameOfModule.end()) {
        fail("a registration of a game not installed: " + Text(registration.gdfBinaryPath));
        continue;
      }
      if (registration.gameInstallPath !=
          games_[static_cast<std::size_t>(game->second)].installPath) {
        fail("the registration of " + Text(registration.gdfBinaryPath) + " has GameInstallPath " +
             Text(registration.gameInstallPath));
      }
      if (!idOf.emplace(game->second, Text(standin::GuidText(registration.instanceId))).second) {
        fail("a second registration of " + Text(registration.gdfBinaryPath));
      }
    }
  }
  for (int n : installed) {
    if (!idOf.count(n)) fail("game " + std::to_string(n) + " is not registered");
  }

  // Task shortcuts: one folder per game with its whole tree, except where
  // IGameExplorer2 keeps the tasks itself.
  auto folders = TaskFolders();
  if (edition_ != standin::Edition::kWin7) {
    for (const auto& [n, id] : idOf) {
      const auto folder = folders.find(id);
      if (folder == folders.end()) {
        fail("no task folder for game " + std::to_string(n) + " " + id);
        continue;
      }
      if (folder->second != games_[static_cast<std::size_t>(n)].tasks) {
        std::string tree;
        for (const auto& [file, link] : folder->second) tree += "\n    " + file + ": " + link;
        fail("the task folder of game " + std::to_string(n) + " holds:" + tree);
      }
      folders.erase(folder);
    }
  }
  for (const auto& [id, tree] : folders) {
    fail("a task folder of no installed game: " + id + " (" + std::to_string(tree.size()) +
         " files)");
  }
  return failures;
}

}  // namespace stress
