#include "standin/database/database_failure.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace standin {
namespace {

constexpr const char* kLockTimeoutVariable = "QUORVANE_MACHINE_LOCK_TIMEOUT";

bool IsContention(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// A damaged file, or a database without the machine's tables (a statement
// of ours names a table or column that is not there).
bool IsDamage(sqlite3* db, int rc) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return true;
  return primary == SQLITE_ERROR && db && std::strstr(sqlite3_errmsg(db), "no such ") != nullptr;
}

std::string DatabasePath(sqlite3* db) {
  const char* path = db ? sqlite3_db_filename(db, "main") : nullptr;
  return path && *path ? path : "machine.db";
}

}  // namespace

int LockTimeoutMilliseconds() {
  const char* text = std::getenv(kLockTimeoutVariable);
  if (!text || !*text) return kDefaultLockTimeoutSeconds * 1000;
  // Plain decimal seconds only ("12", "0.25"): no white space, sign,
  // exponent or hexadecimal, which strtod would each take in its own way.
  const std::string_view value = text;
  const std::size_t point = value.find('.');
  const bool plain =
      value.find_first_not_of("0123456789.") == std::string_view::npos &&
      (point == std::string_view::npos || value.find('.', point + 1) == std::string_view::npos) &&
      value.find_first_of("0123456789") != std::string_view::npos;
  if (!plain) {
    throw MachineUnusable(std::string(kLockTimeoutVariable) + " is '" + text +
                          "', not a number of seconds (such as 12 or 0.25)");
  }
  const double milliseconds = std::ceil(std::strtod(text, nullptr) * 1000);
  if (!(milliseconds <= INT_MAX)) {
    throw MachineUnusable(std::string(kLockTimeoutVariable) + " is '" + text +
                          "', longer than the longest wait (" + DurationText(INT_MAX) + ")");
  }
  return static_cast<int>(milliseconds);
}

std::string DurationText(int milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  if (int rest = milliseconds % 1000; rest != 0) {
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

bool StopsProgram(int rc) {
  const int primary = rc & 0xFF;
  return IsContention(rc) || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void StopForDatabase(sqlite3* db, int rc, const std::string& what) {
  const std::string path = DatabasePath(db);
  const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  if (IsContention(rc)) {
    int waited = kDefaultLockTimeoutSeconds * 1000;
    try {
      waited = LockTimeoutMilliseconds();
    } catch (const MachineUnusable&) {
      // The connection could not have been opened with such a value.
    }
    throw MachineUnusable("quorvane machine: " + path + " stayed locked by another process for " +
                          DurationText(waited) + " (" + message + "; " + kLockTimeoutVariable +
                          " sets how long a call waits)");
  }
  if (IsDamage(db, rc)) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    throw MachineUnusable("quorvane machine: the machine database " + path +
                          " is damaged or not a machine's (" + message +
                          "); 'quorvane-machine init " + folder +
                          "' makes a fresh machine in its place (drive C and registry start "
                          "empty)");
  }
  throw MachineUnusable("quorvane machine: " + what + ": " + message);
}

void FailMachineSetup(const std::string& what) {
  throw std::runtime_error("quorvane machine: " + what);
}

}  // namespace standin
