// What a failure of the machine database means for the program using it.
// Windows' registry never fails a call because another process is using
// it, and a damaged machine gives no answer of the platform at all: a call
// that meets another process's lock waits (up to a long bound), and when
// the wait runs out, or the database is damaged, the program stops with a
// message that says which machine it is and how to mend it, instead of a
// result code it could take for an answer of Windows.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace standin {

// Throws std::runtime_error("quorvane machine: " + what) for a step of
// setting up a machine that the host refused (a folder, a file, a lock).
[[noreturn]] void FailMachineSetup(const std::string& what);

// Raised when the machine cannot be used; the program's entry reports it
// ("the simulated Windows machine is not usable: ...") and exits non-zero.
class MachineUnusable : public std::runtime_error {
 public:
  explicit MachineUnusable(const std::string& what) : std::runtime_error(what) {}
};

// How long a call waits for another process's lock on the machine:
// QUORVANE_MACHINE_LOCK_TIMEOUT in seconds (fractions allowed), by default
// kDefaultLockTimeoutSeconds.  Throws MachineUnusable for a value that is
// not a number of seconds.
constexpr int kDefaultLockTimeoutSeconds = 300;
int LockTimeoutMilliseconds();

// "300 s", "0.25 s".
std::string DurationText(int milliseconds);

// True for the results of SQLite that stop the program: a lock that
// outlasted the wait, and a damaged database or one that is not a
// machine's.
bool StopsProgram(int rc);

// Throws MachineUnusable for the result `rc` of the database of `db`,
// saying what it means and how to mend the machine.  `what` names the
// operation for results that are neither contention nor damage.
[[noreturn]] void StopForDatabase(sqlite3* db, int rc, const std::string& what);

}  // namespace standin
