// Tells whether a database changed since it was last looked at, without a
// read transaction: cheap enough to ask before every use of a cache built
// from the database.  A change is any commit, by this connection or another
// (in this process or another), since the earlier version was taken.
#pragma once

#include <array>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace standin {

// One state of a database as one connection of one process saw it.  Two
// versions are equal only when they were taken on the same connection in the
// same process and nothing was committed in between; an unknown version
// equals no state.
struct DatabaseVersion {
  sqlite3* db = nullptr;
  int process = 0;
  bool known = false;
  std::array<std::uint32_t, 12> walIndexHeader{};  // in WAL mode
  std::int64_t dataVersion = -1;                   // in any other mode
  std::int64_t changes = -1;                       // made through this connection

  bool operator==(const DatabaseVersion& other) const = default;

  // True when this version is known and `now` is the same state.
  bool Current(const DatabaseVersion& now) const { return known && *this == now; }
};

// The probe of one connection.  In WAL mode it reads the header of the WAL
// index from shared memory, which every commit rewrites; otherwise it asks
// SQLite's data_version.  The caller serialises its use with the
// connection's other users.
class DatabaseChangeProbe {
 public:
  explicit DatabaseChangeProbe(sqlite3* db) : db_(db) {}
  DatabaseChangeProbe(const DatabaseChangeProbe&) = delete;
  DatabaseChangeProbe& operator=(const DatabaseChangeProbe&) = delete;
  ~DatabaseChangeProbe();

  // The state of the database now, tagged with `process`.
  DatabaseVersion Read(int process);

  // Forgets the probe's statement without finalising it: the connection
  // belongs to another process (the parent of a fork()).
  void Abandon() { dataVersion_ = nullptr; }

 private:
  bool ReadWalIndexHeader(std::array<std::uint32_t, 12>* header);

  sqlite3* db_;
  int walMode_ = -1;  // whether the database keeps a WAL; -1 until asked
  // The first page of the WAL index as SQLite mapped it for the connection;
  // the mapping stays until the connection closes, as SQLite's own readers
  // rely on.
  const volatile std::uint32_t* walIndex_ = nullptr;
  sqlite3_stmt* dataVersion_ = nullptr;  // PRAGMA data_version, kept prepared
};

}  // namespace standin
