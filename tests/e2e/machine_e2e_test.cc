// The simulated machine itself end to end, through the built programs:
// another process's lock on its database, init while a program runs, a
// folder that is not a machine, a damaged database, a relative machine
// folder; show's registrations of several users.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "standin/machine/machine.h"
#include "tests/testing/machine_dump.h"
#include "tests/testing/machine_lock_holder.h"
#include "tests/testing/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MachineLockHolder;
using testing_support::ProgramResult;
using testing_support::RunProgram;

const std::string kSampleId = "{3D5F1C2A-8B47-4E19-9C0D-6A2E7F41B853}";
const std::string kOtherId = "{6B0E2D44-17C3-4F8A-A5D9-0C3E8B7F2A61}";

std::string ReadText(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

class MachineEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvane-machine-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    machine_ = root_ + "/machine";
  }
  void TearDown() override { fs::remove_all(root_); }

  ProgramResult Tool(std::vector<std::string> arguments,
                     std::vector<std::pair<std::string, std::string>> environment = {}) {
    arguments.insert(arguments.begin(), QUORVANE_MACHINE_TOOL);
    return RunProgram(arguments, "", environment);
  }
  void Init(const std::string& edition, bool skipPause = true) {
    std::vector<std::string> arguments = {"init", "--edition", edition, machine_};
    if (skipPause) arguments.insert(arguments.begin() + 1, "--skip-pause");
    ASSERT_EQ(Tool(arguments).exitStatus, 0);
  }
  // A game folder on the machine's drive C with the sample GDF packed in
  // it; `id` replaces the sample's game ID, so that two games differ.
  std::string Game(const std::string& name, const std::string& id = kSampleId) {
    const fs::path folder = fs::path(machine_) / "drive_c" / "Games" / name;
    fs::create_directories(folder);
    std::string gdf = ReadText(QUORVANE_SOURCE_DIR "/samples/demo_game.xml");
    gdf.replace(gdf.find(kSampleId), kSampleId.size(), id);
    const std::string source = root_ + "/" + name + ".xml";
    std::ofstream(source, std::ios::binary) << gdf;
    EXPECT_EQ(
        RunProgram({GDFPACK, source, "-o", (folder / "game_gdf.dll").string()}, "", {}).exitStatus,
        0);
    return folder.string();
  }
  ProgramResult Quorvane(std::vector<std::string> arguments, const std::string& folder,
                         std::vector<std::pair<std::string, std::string>> environment = {}) {
    arguments.insert(arguments.begin(), QUORVANE_BINARY);
    environment.push_back({"QUORVANE_MACHINE", machine_});
    return RunProgram(arguments, folder, environment);
  }
  std::string Show() { return Tool({"show", machine_}).output; }

  std::string root_, machine_;
};

// --- Another process's lock --------------------------------------------------

// Longer than the ten seconds a call used to wait before it failed.
TEST_F(MachineEndToEnd, LockHeldLongerThanTenSecondsIsWaitedOut) {
  Init("xp");
  const std::string kept = Game("Kept", kOtherId);
  const std::string added = Game("Added");
  ASSERT_EQ(Quorvane({}, kept).exitStatus, 0);

  ProgramResult installed, removed;
  {
    MachineLockHolder holder(HOLD_MACHINE_LOCK, machine_, MachineLockHolder::Kind::kWrite);
    auto install = std::async(std::launch::async, [&] { return Quorvane({}, added); });
    auto remove = std::async(std::launch::async, [&] { return Quorvane({"-remove"}, kept); });
    std::this_thread::sleep_for(std::chrono::seconds(11));
    holder.Release();
    installed = install.get();
    removed = remove.get();
  }
  EXPECT_EQ(installed.exitStatus, 0) << installed.errors;
  EXPECT_EQ(removed.exitStatus, 0) << removed.errors;
  const std::string shown = Show();
  EXPECT_NE(shown.find("GDFBinaryPath    C:\\Games\\Added\\game_gdf.dll"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("target             C:\\Games\\Added\\"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("C:\\Games\\Kept\\"), std::string::npos)
      << "the removed game is still there\n"
      << shown;
}

// With the wait made short, a run whose first call meets the lock stops
// with the machine's message and leaves the machine exactly as it was.
TEST_F(MachineEndToEnd, LockHeldPastTheBoundStopsTheRunAndChangesNothing) {
  for (const char* edition : {"xp", "vista", "win7"}) {
    for (const bool removal : {false, true}) {
      SCOPED_TRACE(std::string(edition) + (removal ? " removal" : " installation"));
      Init(edition);
      const std::string game = Game("Held");
      ASSERT_EQ(Quorvane({}, game).exitStatus, 0);
      const std::string before = testing_support::DumpMachine(machine_);

      ProgramResult run;
      {
        MachineLockHolder holder(HOLD_MACHINE_LOCK, machine_, MachineLockHolder::Kind::kExclusive);
        run = Quorvane(removal ? std::vector<std::string>{"-remove"} : std::vector<std::string>{},
                       game, {{"QUORVANE_MACHINE_LOCK_TIMEOUT", "0.3"}});
      }
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_NE(run.errors.find("the simulated Windows machine is not usable"), std::string::npos)
          << run.errors;
      EXPECT_NE(
          run.errors.find(machine_ + "/machine.db stayed locked by another process for 0.3 s"),
          std::string::npos)
          << run.errors;
      EXPECT_NE(run.errors.find("QUORVANE_MACHINE_LOCK_TIMEOUT"), std::string::npos) << run.errors;
      EXPECT_EQ(testing_support::DumpMachine(machine_), before);
    }
  }
}

// A registry deletion that meets the lock is not a deletion Windows refused:
// the removal reports it, and a removal after the lock is gone completes.
TEST_F(MachineEndToEnd, RemovalMeetingAWriteLockFailsAndCanBeRepeated) {
  Init("xp");
  const std::string game = Game("Held");
  ASSERT_EQ(Quorvane({}, game).exitStatus, 0);
  ProgramResult run;
  {
    MachineLockHolder holder(HOLD_MACHINE_LOCK, machine_, MachineLockHolder::Kind::kWrite);
    run = Quorvane({"-remove"}, game, {{"QUORVANE_MACHINE_LOCK_TIMEOUT", "0.3"}});
  }
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.errors.find("stayed locked by another process"), std::string::npos) << run.errors;
  const std::string entry = "GDFBinaryPath    C:\\Games\\Held\\game_gdf.dll";
  EXPECT_NE(Show().find(entry), std::string::npos);

  EXPECT_EQ(Quorvane({"-remove"}, game).exitStatus, 0);
  const std::string shown = Show();
  EXPECT_EQ(shown.find(entry), std::string::npos) << shown;
  EXPECT_NE(shown.find("Game task folders:\n  (none)"), std::string::npos) << shown;
}

// show lists every user's registrations, each with one line for its scope:
// the tool's for all users, and one each that alice and bob registered for
// themselves through the Games Explorer (bob is the machine's user at the
// end, and sees alice's game nowhere else).
TEST_F(MachineEndToEnd, ShowNamesEachRegistrationsScope) {
  Init("win7");
  ASSERT_EQ(Quorvane({}, Game("Shared")).exitStatus, 0);
  const std::string alice = Game("Alice", kOtherId);
  const std::string bob = Game("Bob", kOtherId);
  standin::UseMachineFolder(machine_);
  for (const char* user : {"alice", "bob"}) {
    standin::MachineSettings settings = standin::ReadSettings();
    settings.user = user;
    standin::WriteSettings(settings);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IGameExplorer2* explorer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGameExplorer2, reinterpret_cast<void**>(&explorer)),
              S_OK);
    const std::u16string folder =
        std::u16string(u"C:\\Games\\") + (user[0] == 'a' ? u"Alice" : u"Bob");
    EXPECT_EQ(explorer->InstallGame((folder + u"\\game_gdf.dll").c_str(), folder.c_str(),
                                    GIS_CURRENT_USER),
              S_OK);
    explorer->Release();
    CoUninitialize();
  }
  standin::UseMachineFolder("");

  const std::string shown = Show();
  EXPECT_NE(shown.find(", user bob, "), std::string::npos) << shown;
  // Each module's registration, and the scope line that follows its path.
  const struct {
    const char* module;
    const char* scope;
  } expected[] = {
      {"C:\\Games\\Shared\\game_gdf.dll", "all users"},
      {"C:\\Games\\Alice\\game_gdf.dll", "current user (alice)"},
      {"C:\\Games\\Bob\\game_gdf.dll", "current user (bob)"},
  };
  for (const auto& e : expected) {
    const std::size_t at = shown.find(std::string("    GDFBinaryPath    ") + e.module + "\n");
    ASSERT_NE(at, std::string::npos) << e.module << "\n" << shown;
    const std::size_t scope = shown.find("    scope            ", at);
    ASSERT_NE(scope, std::string::npos) << e.module << "\n" << shown;
    EXPECT_EQ(shown.substr(scope, shown.find('\n', scope) - scope),
              std::string("    scope            ") + e.scope)
        << shown;
  }
}

// --- init while a program runs -------------------------------------------------

// Starts an installation that pauses for its full second, and returns once
// it is using the machine (its trace shows a registry call).
pid_t StartPausingInstall(const std::string& machine, const std::string& game,
                          const std::string& trace) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(game.c_str()) != 0) _exit(126);
    setenv("QUORVANE_MACHINE", machine.c_str(), 1);
    setenv("QUORVANE_TRACE", trace.c_str(), 1);
    execl(QUORVANE_BINARY, QUORVANE_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500 && ReadText(trace).find("Reg") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return child;
}

int ExitStatus(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MachineEndToEnd, InitWaitsForTheRunningProgram) {
  Init("vista", /*skipPause=*/false);
  const std::string game = Game("Running");
  const pid_t run = StartPausingInstall(machine_, game, root_ + "/trace.txt");
  ASSERT_GT(run, 0);

  ProgramResult init = Tool({"init", "--edition", "vista", machine_});
  int status = 0;
  const bool runEnded = waitpid(run, &status, WNOHANG) == run;
  EXPECT_TRUE(runEnded) << "init reset the machine while the installation was running";
  if (!runEnded) waitpid(run, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(init.exitStatus, 0) << init.errors;
  // Reset after the run: nothing of the run is left, not even shortcuts
  // under an ID the machine no longer knows.
  const std::string shown = Show();
  EXPECT_NE(shown.find("Game task folders:\n  (none)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Games Explorer registrations:\n  (none)"), std::string::npos) << shown;
}

TEST_F(MachineEndToEnd, InitGivesUpOnARunningProgramAndLeavesItsWork) {
  Init("vista", /*skipPause=*/false);
  const std::string game = Game("Running");
  const pid_t run = StartPausingInstall(machine_, game, root_ + "/trace.txt");
  ASSERT_GT(run, 0);

  ProgramResult init =
      Tool({"init", "--edition", "xp", machine_}, {{"QUORVANE_MACHINE_LOCK_TIMEOUT", "0.2"}});
  EXPECT_EQ(ExitStatus(run), 0);
  EXPECT_NE(init.exitStatus, 0);
  EXPECT_NE(init.errors.find("a program is still using the machine in " + machine_),
            std::string::npos)
      << init.errors;
  const std::string shown = Show();
  EXPECT_NE(shown.find("Windows Vista"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Lanterns of Ostr"), std::string::npos) << shown;
  EXPECT_NE(shown.find("GameExplorer\\{"), std::string::npos) << shown;
}

// --- Folders that are not machines ----------------------------------------------

TEST_F(MachineEndToEnd, FolderThatIsNotAMachineIsRefusedAndKept) {
  const fs::path save = fs::path(machine_) / "drive_c/users/me/Documents/save.dat";
  fs::create_directories(save.parent_path());
  std::ofstream(save) << "three hours of play";
  const std::string game = root_ + "/game";
  fs::create_directories(game);

  const ProgramResult run = Quorvane({}, game);
  EXPECT_EQ(run.exitStatus, 1);
  const ProgramResult path = Tool({"path", "C:\\Windows"}, {{"QUORVANE_MACHINE", machine_}});
  EXPECT_NE(path.exitStatus, 0);
  const ProgramResult init = Tool({"init", machine_});
  EXPECT_NE(init.exitStatus, 0);
  for (const ProgramResult* refused : {&run, &path, &init}) {
    EXPECT_NE(refused->errors.find(machine_ + " is not a simulated Windows machine"),
              std::string::npos)
        << refused->errors;
    EXPECT_NE(refused->errors.find("quorvane-machine init --force " + machine_), std::string::npos)
        << refused->errors;
  }
  EXPECT_EQ(ReadText(save), "three hours of play");
  EXPECT_FALSE(fs::exists(fs::path(machine_) / "machine.db"));

  // Asked explicitly, init makes a machine there.
  EXPECT_EQ(Tool({"init", "--force", machine_}).exitStatus, 0);
  EXPECT_NE(Show().find("Windows 7"), std::string::npos);
}

TEST_F(MachineEndToEnd, RelativeMachineFolderIsRefused) {
  const std::string game = root_ + "/game";
  fs::create_directories(game);
  ProgramResult run = RunProgram({QUORVANE_BINARY}, game, {{"QUORVANE_MACHINE", "machine"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.errors.find("QUORVANE_MACHINE is 'machine', a relative path"), std::string::npos)
      << run.errors;
  EXPECT_TRUE(fs::is_empty(game)) << "a machine was made in the program's current folder";
}

// The message of a damaged machine names the command that mends it, and
// that command does.
TEST_F(MachineEndToEnd, DamagedDatabaseSaysHowToMendIt) {
  Init("xp");
  const std::string game = Game("Damaged");
  fs::remove(fs::path(machine_) / "machine.db");
  std::ofstream(fs::path(machine_) / "machine.db") << "this is not a database, but it is long "
                                                      "enough to look like a header, truly";
  const ProgramResult run = Quorvane({}, game);
  EXPECT_EQ(run.exitStatus, 1);
  const std::string mend = "'quorvane-machine init " + machine_ + "'";
  EXPECT_NE(run.errors.find(machine_ + "/machine.db is damaged"), std::string::npos) << run.errors;
  ASSERT_NE(run.errors.find(mend), std::string::npos) << run.errors;

  ASSERT_EQ(Tool({"init", machine_}).exitStatus, 0);
  EXPECT_EQ(Quorvane({}, Game("Damaged")).exitStatus, 0);
}

}  // namespace

namespace {

// quorvane-machine's arguments taken as written, or refused with the
// reason: nothing silently replaced, nothing empty taken for everything.
TEST_F(MachineEndToEnd, ArgumentsAreTakenAsWrittenOrRefusedWithTheReason) {
  Init("xp");
  const struct {
    std::vector<std::string> arguments;
    int exitStatus;
    const char* says;  // on the standard output when it succeeds, else on the error output
  } cases[] = {
      {{"init", "--edition", "xp", "--edition", "win7", machine_}, 2, "--edition is given twice"},
      {{"init", "--edition=vista", machine_}, 0, "created Windows Vista"},
      {{"init", ""}, 2, "the machine folder is empty"},
      {{"reg", "export", "", "--machine", machine_}, 2, "the key is empty"},
      {{"path", "C:\\..", "--machine", machine_}, 0, "/drive_c\n"},
      {{"path", "C:\\Games\\Ostry.", "--machine", machine_}, 0, "/drive_c/Games/Ostry\n"},
      {{"path", "Games", "--machine", machine_},
       2,
       "quorvane-machine: 'Games' is not an absolute path on C: or Z:\n"},
      // The missing argument is named, not the machine that is missing too.
      {{"path", "--machine", root_ + "/none"}, 2, "path takes one Windows path"},
  };
  for (const auto& c : cases) {
    const ProgramResult run = Tool(c.arguments);
    const std::string& said = c.exitStatus == 0 ? run.output : run.errors;
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }

  // The stand-in's own refusals carry this program's name, once.
  const ProgramResult relative = Tool({"show"}, {{"QUORVANE_MACHINE", "relative/machine"}});
  EXPECT_EQ(relative.exitStatus, 2);
  EXPECT_EQ(relative.errors.rfind("quorvane-machine: QUORVANE_MACHINE is ", 0), 0u)
      << relative.errors;

  // A folder that is not a machine is refused; init --force is advised only
  // for a folder of someone's own, not for a root, a shared folder or what
  // is no folder at all.
  const std::string own = root_ + "/own";
  fs::create_directories(own);
  std::ofstream(own + "/notes.txt") << "mine";
  for (const std::string& folder :
       {std::string("/"), std::string("/tmp"), std::string("/dev/null"), own}) {
    const ProgramResult run = Tool({"init", folder});
    EXPECT_EQ(run.exitStatus, 2) << folder;
    EXPECT_NE(run.errors.find("Name another folder"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("--force") != std::string::npos, folder == own) << run.errors;
  }
}

}  // namespace
