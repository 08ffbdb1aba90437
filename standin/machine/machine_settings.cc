#include "standin/machine/machine_settings.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "standin/database/database.h"

namespace standin {

const char* EditionName(Edition edition) {
  switch (edition) {
    case Edition::kXp:
      return "xp";
    case Edition::kVista:
      return "vista";
    case Edition::kWin7:
      return "win7";
    case Edition::kWin10:
      return "win10";
  }
  return "win7";
}

bool ParseEdition(std::string_view text, Edition* edition) {
  for (Edition candidate : kEditions) {
    if (text == EditionName(candidate)) {
      *edition = candidate;
      return true;
    }
  }
  return false;
}

bool HasGamesExplorer(const MachineSettings& settings) {
  return (settings.edition == Edition::kVista || settings.edition == Edition::kWin7) &&
         settings.gamesExplorerRegistered;
}

bool HasXpFolders(const MachineSettings& settings) { return settings.edition == Edition::kXp; }

namespace {

std::string LanguageText(std::uint16_t language) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(language));
  return text;
}

// A stored language: "0x" and four hexadecimal digits, not the neutral one.
bool ParseLanguageText(const std::string& text, std::uint16_t* language) {
  if (text.size() != 6 || text.compare(0, 2, "0x") != 0) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
  if (*end != '\0' || value == 0 || value > 0xFFFF) return false;
  *language = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

std::string ResolveUser(const std::string& user) {
  std::string name = user;
  if (name.empty()) {
    const char* fromEnvironment = std::getenv("USER");
    if (fromEnvironment) name = fromEnvironment;
  }
  // A profile name is one folder name.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    name = "user";
  }
  return name;
}

void StoreSettings(sqlite3* db, const MachineSettings& settings) {
  Execute(db, "BEGIN IMMEDIATE");
  try {
    const std::pair<const char*, std::string> rows[] = {
        {"edition", EditionName(settings.edition)},
        {"elevated", settings.elevated ? "1" : "0"},
        {"skip_pause", settings.skipPause ? "1" : "0"},
        {"block_games", settings.blockGames ? "1" : "0"},
        {"games_explorer", settings.gamesExplorerRegistered ? "1" : "0"},
        {"wow64", settings.wow64 ? "1" : "0"},
        {"user", settings.user},
        {"language", LanguageText(settings.language)},
    };
    for (const auto& [name, value] : rows) {
      Query insert(db, "INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)");
      insert.BindText(1, name).BindText(2, value).Next();
    }
    Execute(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

MachineSettings LoadSettings(sqlite3* db) {
  MachineSettings settings;
  Query select(db, "SELECT name, value FROM settings");
  while (select.Next()) {
    const std::string name = select.Bytes(0);
    const std::string value = select.Bytes(1);
    if (name == "edition") {
      ParseEdition(value, &settings.edition);
    } else if (name == "elevated") {
      settings.elevated = value == "1";
    } else if (name == "skip_pause") {
      settings.skipPause = value == "1";
    } else if (name == "block_games") {
      settings.blockGames = value == "1";
    } else if (name == "games_explorer") {
      settings.gamesExplorerRegistered = value == "1";
    } else if (name == "wow64") {
      settings.wow64 = value == "1";
    } else if (name == "user") {
      settings.user = value;
    } else if (name == "language") {
      ParseLanguageText(value, &settings.language);
    }
  }
  settings.user = ResolveUser(settings.user);
  return settings;
}

}  // namespace standin
