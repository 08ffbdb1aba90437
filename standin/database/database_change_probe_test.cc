#include "standin/database/database_change_probe.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

namespace standin {
namespace {

// A database in a folder of its own, with two connections to it: `ours`,
// the one the probe watches, and `other`, standing for another process.
class TwoConnections {
 public:
  explicit TwoConnections(const char* journalMode) {
    std::string pattern = (std::filesystem::temp_directory_path() / "probe-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a folder";
    folder_ = pattern;
    const std::string path = folder_ + "/test.db";
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &ours));
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    Run(ours, std::string("PRAGMA journal_mode = ") + journalMode);
    Run(ours, "CREATE TABLE t(x INTEGER)");
    Run(ours, "INSERT INTO t VALUES(1)");
  }
  TwoConnections(const TwoConnections&) = delete;
  TwoConnections& operator=(const TwoConnections&) = delete;
  ~TwoConnections() {
    sqlite3_close_v2(ours);
    sqlite3_close_v2(other);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  static void Run(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message))
        << sql << ": " << (message ? message : "");
    sqlite3_free(message);
  }

  // SQLite's own count of other connections' commits, as `ours` sees it.
  std::int64_t DataVersion() const {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(ours, "PRAGMA data_version", -1, &statement, nullptr));
    EXPECT_EQ(SQLITE_ROW, sqlite3_step(statement));
    const std::int64_t version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
  }

  sqlite3* ours = nullptr;
  sqlite3* other = nullptr;

 private:
  std::string folder_;
};

struct Step {
  const char* what;
  std::function<void(TwoConnections&)> act;
  bool ownCommit;  // our connection commits: a change data_version does not count
};

const Step kSteps[] = {
    {"nothing happens", [](TwoConnections&) {}, false},
    {"the other connection commits",
     [](TwoConnections& c) { c.Run(c.other, "INSERT INTO t VALUES(2)"); }, false},
    {"the other connection only reads",
     [](TwoConnections& c) { c.Run(c.other, "SELECT count(*) FROM t"); }, false},
    {"the other connection rolls back",
     [](TwoConnections& c) {
       c.Run(c.other, "BEGIN IMMEDIATE; INSERT INTO t VALUES(3); ROLLBACK");
     },
     false},
    {"the other connection commits twice",
     [](TwoConnections& c) {
       c.Run(c.other, "INSERT INTO t VALUES(4)");
       c.Run(c.other, "UPDATE t SET x = x + 1");
     },
     false},
    {"the other connection checkpoints the log, then commits",
     [](TwoConnections& c) {
       c.Run(c.other, "PRAGMA wal_checkpoint(TRUNCATE)");
       c.Run(c.other, "INSERT INTO t VALUES(5)");
     },
     false},
    {"the other connection commits a change of nothing",
     [](TwoConnections& c) { c.Run(c.other, "UPDATE t SET x = 0 WHERE x < 0"); }, false},
    {"our connection commits", [](TwoConnections& c) { c.Run(c.ours, "INSERT INTO t VALUES(6)"); },
     true},
    {"our connection reads", [](TwoConnections& c) { c.Run(c.ours, "SELECT count(*) FROM t"); },
     false},
};

// Walks the steps in order on one database: the probe reports a change
// exactly when SQLite counts another connection's commit, or when our own
// connection committed.
void CheckSteps(const char* journalMode) {
  TwoConnections connections(journalMode);
  DatabaseChangeProbe probe(connections.ours);
  DatabaseVersion before = probe.Read(1);
  ASSERT_TRUE(before.known);
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    const std::int64_t dataBefore = connections.DataVersion();
    step.act(connections);
    const bool othersCommitted = connections.DataVersion() != dataBefore;
    const bool changed = step.ownCommit || othersCommitted;
    const DatabaseVersion after = probe.Read(1);
    ASSERT_TRUE(after.known);
    EXPECT_EQ(!changed, before.Current(after));
    EXPECT_TRUE(after.Current(probe.Read(1)));  // asking again changes nothing
    before = after;
  }
}

TEST(DatabaseChangeProbeTest, SeesEveryCommitInWalMode) { CheckSteps("WAL"); }

TEST(DatabaseChangeProbeTest, SeesEveryCommitWithARollbackJournal) { CheckSteps("DELETE"); }

TEST(DatabaseChangeProbeTest, CommitsOfAnotherConnectionChangeDataVersion) {
  // The steps above take SQLite's count as the truth; it must move at all.
  TwoConnections connections("WAL");
  const std::int64_t before = connections.DataVersion();
  TwoConnections::Run(connections.other, "INSERT INTO t VALUES(7)");
  EXPECT_NE(before, connections.DataVersion());
}

TEST(DatabaseChangeProbeTest, AVersionIsCurrentOnlyOnItsConnectionInItsProcess) {
  TwoConnections connections("WAL");
  DatabaseChangeProbe ours(connections.ours);
  DatabaseChangeProbe other(connections.other);
  const DatabaseVersion version = ours.Read(1);
  EXPECT_TRUE(version.Current(ours.Read(1)));
  EXPECT_FALSE(version.Current(ours.Read(2)));   // another process
  EXPECT_FALSE(version.Current(other.Read(1)));  // another connection
  DatabaseVersion unknown = version;
  unknown.known = false;
  EXPECT_FALSE(unknown.Current(unknown));
}

}  // namespace
}  // namespace standin
