// The machine database's connection layer: opening and closing a connection
// (one per process, fork() safe), the mutex every use holds, statements kept
// prepared for the connection, queries, write transactions and the probe
// that tells whether the database changed.  A lock another process holds is
// waited for; held past the bound, or a damaged database, stops the program
// (MachineUnusable, see database_failure.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "standin/database/database_change_probe.h"

struct sqlite3;
struct sqlite3_stmt;

namespace standin {

// The calling process's id, kept from one call to the next (a fork()ed
// child gets its own): getpid() is a system call on every use.
int CurrentProcess();

// Held around every use of a connection, so that one thread's transaction
// never takes in another thread's statements.
std::mutex& DatabaseMutex();

// One process's connection to a database file.  A connection inherited
// through fork() belongs to the parent: the child neither uses nor closes
// it, it only forgets it.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Close(); }

  // The connection when this process opened it, else null.
  sqlite3* Get() const;
  // True when a connection is held, this process's or an inherited one.
  bool Held() const { return db_ != nullptr; }

  // Opens `path` (SQLITE_OPEN_* `flags`) with the busy timeout of the lock
  // bound.  Throws std::runtime_error when it cannot.
  void Open(const std::string& path, int flags);
  // Closes this process's connection, its statements first; forgets an
  // inherited one.  SQLite's result of the close.
  int Close();

 private:
  sqlite3* db_ = nullptr;
  int owner_ = 0;  // the process that opened db_
};

// Runs `sql` (statements without rows); throws when it fails, naming `what`.
void Execute(sqlite3* db, const char* sql, const char* what = "database statement failed");

// The state of the database of `db` now (see DatabaseChangeProbe).  The
// caller holds DatabaseMutex().
DatabaseVersion CurrentVersion(sqlite3* db);

// One use of a statement kept prepared for `db`, reset when the use ends.
// The caller holds DatabaseMutex().  A statement that cannot be prepared
// for want of memory leaves the query not ok(); any other refusal stops
// the program.
class Query {
 public:
  Query(sqlite3* db, const char* sql);
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query();

  bool ok() const { return statement_ != nullptr; }

  Query& Bind(int index, std::int64_t number);
  // The text must stay in place until the query ends.
  Query& BindStaticText(int index, const std::string& text);
  Query& BindText(int index, std::string_view text);
  // An empty value stays an empty blob, not NULL.
  Query& BindBlob(int index, std::string_view data);

  // SQLITE_ROW, SQLITE_DONE or an error.  A lock held past the bound and a
  // damaged database stop the program instead.
  int Step();
  // Runs a statement that returns no rows.
  bool Run();
  // Steps once: true while a row is there, false at the end; any failure
  // throws, naming `what`.
  bool Next(const char* what = "database statement failed");

  std::int64_t Number(int column);
  std::string Bytes(int column);    // a blob's or text's bytes
  std::u16string Name(int column);  // UTF-8 text as UTF-16
  sqlite3_stmt* statement() { return statement_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// A write transaction, rolled back unless committed.  BEGIN IMMEDIATE takes
// the write lock at once (waiting out the busy timeout), so two processes
// never both read a state and then both write on it.  The caller holds
// DatabaseMutex().
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  bool ok() const { return ok_; }
  bool Commit();

 private:
  sqlite3* db_;
  bool ok_ = false;
  bool committed_ = false;
};

}  // namespace standin
