#include "tests/testing/machine_dump.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

std::string DumpTables(const std::string& database) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return "(cannot open " + database + ")\n";
  }
  sqlite3_busy_timeout(db, 10000);
  std::string text;
  const char* queries[] = {
      "SELECT 'key', id, quote(parent), name FROM registry_keys ORDER BY id",
      "SELECT 'value', key, name, type, hex(data) FROM registry_values ORDER BY id",
      "SELECT 'setting', name, value FROM settings ORDER BY name",
      "SELECT 'event', id, kind, caption, text FROM events ORDER BY id",
  };
  for (const char* query : queries) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK) {
      text += std::string("(cannot read: ") + sqlite3_errmsg(db) + ")\n";
      continue;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* cell = sqlite3_column_text(statement, i);
        text += std::string(i ? " | " : "") + (cell ? reinterpret_cast<const char*>(cell) : "");
      }
      text += "\n";
    }
    if (rc != SQLITE_DONE) text += std::string("(cannot read: ") + sqlite3_errmsg(db) + ")\n";
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return text;
}

std::string DumpFiles(const fs::path& driveC) {
  std::vector<std::string> lines;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(driveC, error), end; !error && entry != end;
       entry.increment(error)) {
    std::string line = fs::relative(entry->path(), driveC).string();
    if (entry->is_regular_file()) {
      std::ifstream stream(entry->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << stream.rdbuf();
      line += " = " + std::to_string(bytes.str().size()) + " bytes: " + bytes.str();
    } else if (entry->is_directory()) {
      line += "/";
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

std::string DumpMachine(const std::string& machineFolder) {
  return DumpTables(machineFolder + "/machine.db") + DumpFiles(fs::path(machineFolder) / "drive_c");
}

}  // namespace testing_support
