// hold_machine_lock DATABASE write|exclusive
//
// Holds a lock on a machine database as another program would (a long
// sqlite3 session, a slow tool): "write" holds a write transaction, which
// readers pass by; "exclusive" holds the database exclusively, so that
// nobody can read it either.  Prints "held" once the lock is taken and lets
// go when its standard input ends.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold_machine_lock DATABASE write|exclusive\n");
    return 2;
  }
  const std::string kind = argv[2];
  const char* take = kind == "write"       ? "BEGIN IMMEDIATE"
                     : kind == "exclusive" ? "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                                             "SELECT count(*) FROM sqlite_master"
                                           : nullptr;
  if (!take) {
    std::fprintf(stderr, "hold_machine_lock: unknown kind '%s'\n", argv[2]);
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "hold_machine_lock: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
    return 1;
  }
  sqlite3_busy_timeout(db, 30000);
  if (sqlite3_exec(db, take, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "hold_machine_lock: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char buffer[256];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return 0;
}
