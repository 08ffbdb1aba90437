#include "standin/machine/machine.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <optional>
#include <string>

#include "standin/database/database_failure.h"
#include "standin/machine/machine_folder.h"
#include "standin/process/command_line.h"
#include "standin/process/event_log.h"
#include "standin/registry_store/registry_store.h"
#include "standin/testing/test_controls.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// Sets an environment variable for the life of the object and puts the old
// value back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// An empty temporary folder, removed with everything in it at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "quorvane-machine-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(MachineTest, FolderFollowsTheEnvironment) {
  struct Case {
    const char* machine;
    const char* dataHome;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/m", "/data", "/home/u", "/m"},
      {nullptr, "/data", "/home/u", "/data/quorvane/machine"},
      {"", "/data", "/home/u", "/data/quorvane/machine"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/quorvane/machine"},
      {nullptr, "", "/home/u", "/home/u/.local/share/quorvane/machine"},
      // A relative XDG_DATA_HOME is not valid and is ignored.
      {nullptr, "data", "/home/u", "/home/u/.local/share/quorvane/machine"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment machine("QUORVANE_MACHINE", c.machine);
    ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(c.folder, DefaultMachineFolder());
  }
  // Taken from each program's current folder, a relative one would put a
  // machine wherever a program starts: refused, naming it.
  ScopedEnvironment machine("QUORVANE_MACHINE", "relative/m");
  try {
    DefaultMachineFolder();
    ADD_FAILURE() << "a relative machine folder was taken";
  } catch (const MachineUnusable& error) {
    EXPECT_NE(std::string(error.what()).find("'relative/m', a relative path"), std::string::npos)
        << error.what();
  }
}

TEST(MachineTest, EmptyFolderReturnsToTheDefault) {
  TemporaryFolder other;
  ScopedEnvironment machine("QUORVANE_MACHINE", "/nonexistent/quorvane-default");
  UseMachineFolder(other.path());
  EXPECT_EQ(other.path(), MachineFolder());
  UseMachineFolder("");
  EXPECT_EQ("/nonexistent/quorvane-default", MachineFolder());
  EXPECT_FALSE(fs::exists("/nonexistent/quorvane-default"));  // naming creates nothing
}

TEST(MachineTest, InitLaysOutDriveCAndKeepsSettings) {
  MachineSettings settings;
  settings.edition = Edition::kVista;
  settings.elevated = false;
  settings.skipPause = true;
  settings.blockGames = true;
  settings.user = "alice";
  ScopedTestMachine machine(settings);

  const fs::path driveC = DriveCFolder();
  EXPECT_EQ(fs::path(machine.folder()) / "drive_c", driveC);
  for (const char* folder :
       {"ProgramData", "Program Files", "Program Files/Common Files", "Windows/system32",
        "users/alice/AppData/Local", "users/alice/AppData/Roaming", "users/alice/Desktop",
        "users/alice/Documents", "users/Public/Desktop", "users/Public/Documents"}) {
    EXPECT_TRUE(fs::is_directory(driveC / folder)) << folder;
  }

  const MachineSettings read = ReadSettings();
  EXPECT_EQ(Edition::kVista, read.edition);
  EXPECT_FALSE(read.elevated);
  EXPECT_TRUE(read.skipPause);
  EXPECT_TRUE(read.blockGames);
  EXPECT_EQ("alice", read.user);
  EXPECT_EQ("alice", UserName());

  // The settings are in the database, not only in this process.
  UseMachineFolder("");
  UseMachineFolder(machine.folder());
  EXPECT_EQ(Edition::kVista, ReadSettings().edition);
  EXPECT_FALSE(ReadSettings().elevated);
  EXPECT_TRUE(ReadSettings().blockGames);
}

TEST(MachineTest, UserDefaultsToTheEnvironment) {
  struct Case {
    const char* environment;
    const char* user;
  };
  const Case cases[] = {{"bob", "bob"}, {nullptr, "user"}, {"a/b", "user"}};
  for (const Case& c : cases) {
    ScopedEnvironment user("USER", c.environment);
    ScopedTestMachine machine;
    EXPECT_EQ(c.user, UserName());
    EXPECT_TRUE(fs::is_directory(fs::path(DriveCFolder()) / "users" / c.user / "Desktop"));
  }
}

TEST(MachineTest, InitResetsAnExistingMachine) {
  ScopedTestMachine machine;
  const fs::path leftover = fs::path(DriveCFolder()) / "ProgramData" / "leftover.txt";
  std::ofstream(leftover) << "x";
  AppendEvent("MessageBox", "Old", "old");
  RegistryStore old(MachineDatabase());
  ASSERT_TRUE(old.OpenKey(old.RootKey(RegistryRoot::kLocalMachine), u"Software\\Old", true));

  MachineSettings settings;
  settings.edition = Edition::kXp;
  InitMachine(machine.folder(), settings);

  EXPECT_FALSE(fs::exists(leftover));
  // Laid out as XP lays its drive out.
  EXPECT_FALSE(fs::exists(fs::path(DriveCFolder()) / "ProgramData"));
  EXPECT_TRUE(fs::is_directory(fs::path(DriveCFolder()) /
                               "Documents and Settings/All Users/Application Data"));
  EXPECT_TRUE(ReadEvents().empty());
  EXPECT_EQ(Edition::kXp, ReadSettings().edition);
  RegistryStore fresh(MachineDatabase());
  EXPECT_FALSE(fresh.OpenKey(fresh.RootKey(RegistryRoot::kLocalMachine), u"Software\\Old", false));
}

TEST(MachineTest, MissingMachineIsCreatedAsWindows7) {
  TemporaryFolder parent;
  const std::string folder = parent.path() + "/new/machine";
  ScopedEnvironment user("USER", "carol");
  UseMachineFolder(folder);
  EXPECT_FALSE(fs::exists(folder));

  const MachineSettings settings = ReadSettings();
  EXPECT_EQ(Edition::kWin7, settings.edition);
  EXPECT_TRUE(settings.elevated);
  EXPECT_FALSE(settings.skipPause);
  EXPECT_FALSE(settings.blockGames);
  EXPECT_EQ("carol", settings.user);
  EXPECT_TRUE(fs::is_directory(folder + "/drive_c/users/carol/AppData/Roaming"));
  UseMachineFolder("");
}

TEST(MachineTest, ProcessesStartingTogetherShareOneNewMachine) {
  // Each process finds the machine missing, creates it if nobody else has,
  // and logs one event.  A process that reset the machine under another
  // would lose that one's event.
  TemporaryFolder parent;
  const std::string folder = parent.path() + "/machine";
  constexpr int kProcesses = 6;
  pid_t children[kProcesses];
  for (int i = 0; i < kProcesses; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      int status = 0;
      try {
        UseMachineFolder(folder);
        AppendEvent("Sleep", "", std::to_string(i));
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  UseMachineFolder(folder);
  // Each process's event, each preceded by the start of its run.
  const std::vector<MachineEvent> events = ReadEvents();
  EXPECT_EQ(static_cast<std::size_t>(2 * kProcesses), events.size());
  for (const MachineEvent& event : events) {
    if (event.kind != "Sleep") continue;
    int runs = 0;
    for (const MachineEvent& other : events) {
      if (other.pid == event.pid && other.kind == "Run" && other.id < event.id) ++runs;
    }
    EXPECT_EQ(1, runs) << "process " << event.pid;
  }
  UseMachineFolder("");
}

TEST(MachineTest, FinishedProcessLeavesOnlyTheDatabase) {
  TemporaryFolder parent;
  const std::string folder = parent.path() + "/machine";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UseMachineFolder(folder);
    AppendEvent("Sleep", "", "1000");
    std::exit(0);  // not _exit: the process ends as a program does
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(folder + "/machine.db-wal"));
  UseMachineFolder(folder);
  ASSERT_EQ(2u, ReadEvents().size());
  EXPECT_EQ("1000", ReadEvents()[1].text);
  UseMachineFolder("");
}

TEST(MachineTest, WrittenSettingsPersist) {
  MachineSettings initial;
  initial.user = "dave";
  ScopedTestMachine machine(initial);

  MachineSettings changed;
  changed.edition = Edition::kXp;
  changed.elevated = false;
  changed.skipPause = true;  // user left empty: the profile stays
  changed.gamesExplorerRegistered = false;
  changed.language = 0x0C07;
  WriteSettings(changed);
  UseMachineFolder("");
  UseMachineFolder(machine.folder());
  MachineSettings read = ReadSettings();
  EXPECT_EQ(0x0C07, read.language);
  EXPECT_EQ(Edition::kXp, read.edition);
  EXPECT_FALSE(read.elevated);
  EXPECT_TRUE(read.skipPause);
  EXPECT_FALSE(read.gamesExplorerRegistered);
  EXPECT_EQ("dave", read.user);

  changed.user = "erin";
  WriteSettings(changed);
  EXPECT_EQ("erin", UserName());
  // The new profile as the machine's edition lays it out.
  EXPECT_TRUE(fs::is_directory(fs::path(DriveCFolder()) /
                               "Documents and Settings/erin/Local Settings/Application Data"));
}

TEST(MachineTest, DatabaseIsConfiguredForSharing) {
  ScopedTestMachine machine;
  sqlite3* db = MachineDatabase();
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(db, MachineDatabase());  // opened once
  auto pragma = [db](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
  };
  EXPECT_EQ("wal", pragma("PRAGMA journal_mode"));
  EXPECT_EQ("1", pragma("PRAGMA foreign_keys"));
  // Calls wait minutes for another process's lock, not seconds.
  EXPECT_EQ("300000", pragma("PRAGMA busy_timeout"));
}

// A process that has opened its machine keeps the memory it frees: a block
// well above glibc's default mapping threshold comes from the heap rather
// than a mapping of its own, so registry scans that free and take such
// blocks over and over do not fault their pages in afresh.
TEST(MachineTest, OpenedMachineKeepsFreedMemory) {
  ScopedTestMachine machine;
  ASSERT_NE(nullptr, MachineDatabase());
  static void* volatile kept;  // the block escapes, so it is really made
  const std::size_t mappedBefore = mallinfo2().hblks;
  kept = std::malloc(4 << 20);
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(mappedBefore, mallinfo2().hblks);
  std::free(kept);
}

TEST(MachineTest, LockWaitFollowsTheEnvironment) {
  const struct {
    const char* value;
    int milliseconds;
  } cases[] = {{nullptr, 300000},           {"", 300000}, {"0", 0}, {"0.25", 250}, {"12", 12000},
               {"2147483.647", 2147483647}, {".5", 500}};
  for (const auto& c : cases) {
    ScopedEnvironment bound("QUORVANE_MACHINE_LOCK_TIMEOUT", c.value);
    EXPECT_EQ(c.milliseconds, LockTimeoutMilliseconds()) << (c.value ? c.value : "(unset)");
  }
  // Only plain decimal seconds: no white space on either side, no sign,
  // hexadecimal or exponent, and nothing longer than the longest wait.
  for (const char* wrong : {"ten", "-1", "5s", "nan", "inf", " 5", "5 ", "+5", "0x10", "1e3",
                            "1.2.3", ".", "2147483.648", "99999999999"}) {
    ScopedEnvironment bound("QUORVANE_MACHINE_LOCK_TIMEOUT", wrong);
    EXPECT_THROW(LockTimeoutMilliseconds(), MachineUnusable) << wrong;
  }
  EXPECT_EQ("300 s", DurationText(300000));
  EXPECT_EQ("0.25 s", DurationText(250));
}

// What a folder holds decides whether it may become a machine: anything
// that is not a machine's is kept, and the folder is refused, unless init
// is told to replace it.
TEST(MachineTest, FolderThatIsNotAMachineIsRefusedAndKept) {
  const char* contents[] = {
      "drive_c/users/me/Documents/save.dat",  // a Wine prefix's drive
      "notes.txt",
      "machine.db/inside",  // machine.db that is not a file
  };
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    TemporaryFolder folder;
    const fs::path kept = fs::path(folder.path()) / content;
    fs::create_directories(kept.parent_path());
    std::ofstream(kept) << "kept";
    UseMachineFolder(folder.path());
    EXPECT_THROW(ReadSettings(), MachineUnusable);
    EXPECT_THROW(DriveCFolder(), MachineUnusable);
    EXPECT_THROW(InitMachine(folder.path(), MachineSettings()), MachineUnusable);
    std::ifstream stream(kept);
    std::string text;
    stream >> text;
    EXPECT_EQ("kept", text);
    EXPECT_FALSE(fs::exists(fs::path(folder.path()) / ".machine.run"));

    if (fs::is_directory(fs::path(folder.path()) / "machine.db")) continue;
    InitMachine(folder.path(), MachineSettings(), /*replaceForeign=*/true);
    EXPECT_EQ(Edition::kWin7, ReadSettings().edition);
  }
  UseMachineFolder("");
}

// What a creation stopped part-way leaves (lock files, the database under
// its other name, drive C's empty folders) is the machine's own: the next
// program creates the machine there.
TEST(MachineTest, WhatAnUnfinishedCreationLeavesIsTakenOver) {
  TemporaryFolder folder;
  const fs::path root = folder.path();
  fs::create_directories(root / "drive_c/users/x/AppData/Local");
  for (const char* name : {".machine.lock", ".machine.run", "machine.db.new"}) {
    std::ofstream(root / name) << "";
  }
  UseMachineFolder(folder.path());
  EXPECT_EQ(Edition::kWin7, ReadSettings().edition);
  EXPECT_TRUE(fs::is_regular_file(root / "machine.db"));
  UseMachineFolder("");
}

// A damaged machine names its folder and the command that makes it afresh,
// and that command works without being forced.
TEST(MachineTest, DamagedDatabaseSaysHowToMendIt) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> damage;
  } cases[] = {
      {"not a database",
       [](const fs::path& database) {
         std::ofstream(database, std::ios::trunc) << std::string(4096, 'x');
       }},
      {"empty file", [](const fs::path& database) { std::ofstream(database, std::ios::trunc); }},
      {"pages overwritten",
       [](const fs::path& database) {
         // Every page after the first (the schema's).
         const auto size = static_cast<std::size_t>(fs::file_size(database));
         std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(4096);
         file << std::string(size > 4096 ? size - 4096 : 4096, '\x5A');
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    InitMachine(folder.path(), MachineSettings());
    UseMachineFolder(folder.path());
    RegistryStore store(MachineDatabase());
    ASSERT_TRUE(store.OpenKey(store.RootKey(RegistryRoot::kLocalMachine), u"Software\\A\\B", true));
    UseMachineFolder("");  // closed: everything is in machine.db
    c.damage(fs::path(folder.path()) / "machine.db");

    UseMachineFolder(folder.path());
    try {
      RegistryStore damaged(MachineDatabase());
      damaged.OpenKey(damaged.RootKey(RegistryRoot::kLocalMachine), u"Software\\A\\B", false);
      ReadSettings();
      ADD_FAILURE() << "a damaged machine was used";
    } catch (const MachineUnusable& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(folder.path() + "/machine.db is damaged"), std::string::npos) << text;
      EXPECT_NE(text.find("'quorvane-machine init " + folder.path() + "'"), std::string::npos)
          << text;
    }
    InitMachine(folder.path(), MachineSettings());
    EXPECT_EQ(Edition::kWin7, ReadSettings().edition);
    UseMachineFolder("");
  }
}

// init takes the machine only when no process uses it: it waits for them,
// and gives up after the bound.
TEST(MachineTest, InitWaitsUntilNoProcessUsesTheMachine) {
  TemporaryFolder parent;
  const std::string folder = parent.path() + "/machine";
  int release[2];
  int ready[2];
  ASSERT_EQ(0, pipe(release));
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(release[1]);
    UseMachineFolder(folder);
    AppendEvent("Sleep", "", "used");
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(release[0]);
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  {
    ScopedEnvironment bound("QUORVANE_MACHINE_LOCK_TIMEOUT", "0.2");
    try {
      InitMachine(folder, MachineSettings());
      ADD_FAILURE() << "init reset a machine in use";
    } catch (const MachineUnusable& error) {
      EXPECT_NE(std::string(error.what()).find("a program is still using the machine in " + folder),
                std::string::npos)
          << error.what();
    }
  }
  UseMachineFolder(folder);
  const std::vector<MachineEvent> kept = ReadEvents();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ("Sleep", kept.back().kind);  // the child's work is still there
  UseMachineFolder("");

  // Let go while init waits: init then resets the machine.
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(release[1]);
  });
  InitMachine(folder, MachineSettings());
  letGo.join();
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  UseMachineFolder(folder);
  EXPECT_TRUE(ReadEvents().empty());
  UseMachineFolder("");
}

}  // namespace
}  // namespace standin
