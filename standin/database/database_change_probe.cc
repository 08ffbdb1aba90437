#include "standin/database/database_change_probe.h"

#include <sqlite3.h>

#include <atomic>

#include "standin/database/database_failure.h"

namespace standin {
namespace {

// The WAL index as SQLite mapped it for `db`, or null when it is not mapped.
const volatile std::uint32_t* MapWalIndex(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) {
    return nullptr;
  }
  volatile void* region = nullptr;
  constexpr int kIndexPageBytes = 32768;
  if (file->pMethods->xShmMap(file, 0, kIndexPageBytes, 0, &region) != SQLITE_OK || !region) {
    return nullptr;
  }
  return static_cast<const volatile std::uint32_t*>(region);
}

// Our statements are fixed: only a lock held past the bound or a database
// that is damaged or not a machine's refuses them, and neither is an answer
// a caller could act on.  Memory running out leaves the version unknown.
void CheckPrepared(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_NOMEM) {
    StopForDatabase(db, rc, "cannot prepare a statement");
  }
}

}  // namespace

DatabaseChangeProbe::~DatabaseChangeProbe() { sqlite3_finalize(dataVersion_); }

// The header is read from the index's shared memory as SQLite's readers read
// it: the writer stores the second copy, then the first, so two equal copies
// are a whole header.  False when the index is not mapped, not yet set up,
// or being written.
bool DatabaseChangeProbe::ReadWalIndexHeader(std::array<std::uint32_t, 12>* header) {
  if (!walIndex_) walIndex_ = MapWalIndex(db_);
  const volatile std::uint32_t* words = walIndex_;
  if (!words) return false;
  constexpr std::size_t kWords = 12;  // 48 bytes a copy
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::array<std::uint32_t, kWords> first;
    std::array<std::uint32_t, kWords> second;
    for (std::size_t i = 0; i < kWords; ++i) first[i] = words[i];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (std::size_t i = 0; i < kWords; ++i) second[i] = words[kWords + i];
    const bool initialised = (first[3] & 0xFFu) != 0;  // isInit, first byte of word 3
    if (first == second && initialised) {
      *header = first;
      return true;
    }
  }
  return false;
}

DatabaseVersion DatabaseChangeProbe::Read(int process) {
  DatabaseVersion version;
  version.db = db_;
  version.process = process;
  version.changes = sqlite3_total_changes64(db_);
  if (walMode_ < 0) {
    // Asked once per connection; reading it also opens the log's index.
    sqlite3_stmt* mode = nullptr;
    if (const int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &mode, nullptr);
        rc != SQLITE_OK) {
      sqlite3_finalize(mode);
      CheckPrepared(db_, rc);
      return version;
    }
    const int rc = sqlite3_step(mode);
    if (rc == SQLITE_ROW) {
      walMode_ =
          sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
    }
    sqlite3_finalize(mode);
    if (rc != SQLITE_ROW) {
      if (StopsProgram(rc)) StopForDatabase(db_, rc, "a statement failed");
      return version;
    }
  }
  if (walMode_ == 1 && ReadWalIndexHeader(&version.walIndexHeader)) {
    version.known = true;
    return version;
  }
  if (!dataVersion_) {
    const int rc = sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                                      &dataVersion_, nullptr);
    if (rc != SQLITE_OK) {
      dataVersion_ = nullptr;
      CheckPrepared(db_, rc);
      return version;
    }
  }
  const int rc = sqlite3_step(dataVersion_);
  if (rc == SQLITE_ROW) {
    version.dataVersion = sqlite3_column_int64(dataVersion_, 0);
    version.known = true;
  }
  sqlite3_reset(dataVersion_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && StopsProgram(rc)) {
    StopForDatabase(db_, rc, "a statement failed");
  }
  return version;
}

}  // namespace standin
