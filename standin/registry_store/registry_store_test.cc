/*
 * Exercises the registry store against the database of a test machine that the fixture sets up
 * anew for each test. Most checks go through the store's own calls: a key is opened or written,
 * the returned id is used for values and subkeys, and the result is read back under another
 * spelling or from the parent's list. Where the store could not show the effect itself, raw SQL on
 * the same connection counts rows, leaves a transaction open or makes an insert fail. Races run in
 * threads or in forked children, and the parent judges them afterwards by what the database holds.
 */
#include "standin/registry_store/registry_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"

namespace standin {
namespace {

// The members depend on their order of declaration: the machine must be in place before
// MachineDatabase() is asked for its connection, and the store must exist before the root key is
// looked up through it. Reordering them would run the initialisers too early.
class RegistryStoreTest : public ::testing::Test {
 protected:
  ScopedTestMachine machine_;
  RegistryStore store_{MachineDatabase()};
  const RegistryKeyId hklm_ = store_.RootKey(RegistryRoot::kLocalMachine);
};

// Runs `body` in `count` forked processes, each on its own connection to the
// machine, and returns how many of them failed.
int RunInChildren(const std::string& folder, int count,
                  const std::function<bool(RegistryStore&, int)>& body) {
  // The children are forked first and waited for in a second loop, so that they overlap; waiting
  // inside the first loop would run them one after another and no race would occur.
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child < 0) return count;
    if (child == 0) {
      bool ok = false;
      try {
        // A SQLite connection must not be carried across a fork, so the child selects the folder
        // again and builds its store on what MachineDatabase() returns then, not on the parent's
        // store.
        UseMachineFolder(folder);
        RegistryStore store(MachineDatabase());
        ok = body(store, i);
      } catch (...) {
      }
      // _exit ends the child without destructors or exit handlers, so it neither tears down the
      // fixture the parent still uses nor runs on into the remaining tests. An exception leaves
      // `ok` false and so gives status 1.
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  int failed = 0;
  for (pid_t child : children) {
    int status = 0;
    // A child ended by a signal has no exit status: WIFEXITED is false and it counts as failed,
    // which KilledProcessKeepsCommittedWrites relies on.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
    }
  }
  return failed;
}

TEST_F(RegistryStoreTest, RootKeysAreDistinctAndNamed) {
  const RegistryRoot roots[] = {RegistryRoot::kLocalMachine, RegistryRoot::kCurrentUser,
                                RegistryRoot::kClassesRoot, RegistryRoot::kUsers};
  const char16_t* names[] = {u"HKEY_LOCAL_MACHINE", u"HKEY_CURRENT_USER", u"HKEY_CLASSES_ROOT",
                             u"HKEY_USERS"};
  for (int i = 0; i < 4; ++i) {
    const RegistryKeyId root = store_.RootKey(roots[i]);
    EXPECT_TRUE(store_.KeyExists(root));
    EXPECT_EQ(std::u16string(names[i]), store_.KeyName(root));
    ASSERT_TRUE(store_.OpenKey(root, u"Software", true));
  }
  // A key below one root is not below another.
  const RegistryKeyId hkcu = store_.RootKey(RegistryRoot::kCurrentUser);
  // The loop has created "Software" below both roots, so two ids are compared here, not two empty
  // results.
  EXPECT_NE(store_.OpenKey(hklm_, u"Software", false), store_.OpenKey(hkcu, u"Software", false));
}

TEST_F(RegistryStoreTest, NamesIgnoreCaseAndKeepIt) {
  // U+00C4 and U+00E4 are the two cases of one letter outside ASCII, so a fold limited to A to Z
  // would miss the match below.
  const auto created = store_.OpenKey(hklm_, u"Software\\Quorvane\\\u00C4pfel", true);
  ASSERT_TRUE(created);
  EXPECT_EQ(created, store_.OpenKey(hklm_, u"SOFTWARE\\quorvane\\\u00E4PFEL", false));
  // With `create` set, another spelling must still find the existing key and not add a second one
  // beside it.
  EXPECT_EQ(created, store_.OpenKey(hklm_, u"software\\QUORVANE\\\u00E4pfel", true));
  EXPECT_EQ(std::u16string(u"\u00C4pfel"), store_.KeyName(*created));

  const auto software = store_.OpenKey(hklm_, u"sOfTwArE", false);
  ASSERT_TRUE(software);
  EXPECT_EQ(std::u16string(u"Software"), store_.KeyName(*software));
  EXPECT_EQ(std::vector<std::u16string>{u"Quorvane"}, store_.SubkeyNames(*software));
}

TEST_F(RegistryStoreTest, CreateMakesMissingParents) {
  EXPECT_FALSE(store_.OpenKey(hklm_, u"A\\B\\C", false));
  EXPECT_TRUE(store_.SubkeyNames(hklm_).empty());  // a failed open creates nothing

  const auto c = store_.OpenKey(hklm_, u"A\\B\\C", true);
  ASSERT_TRUE(c);
  const auto b = store_.OpenKey(hklm_, u"A\\B", false);
  ASSERT_TRUE(b);
  // The same key must be reached from the root in three steps and from its parent in one.
  EXPECT_EQ(c, store_.OpenKey(*b, u"C", false));
  EXPECT_EQ(std::vector<std::u16string>{u"C"}, store_.SubkeyNames(*b));
  // An empty path names the key itself.
  EXPECT_EQ(b, store_.OpenKey(*b, u"", false));
}

TEST_F(RegistryStoreTest, MalformedPathsAreRefused) {
  // 255 units is the longest name accepted and 256 the first refused, so the two strings sit on
  // either side of the limit.
  const std::u16string longest(255, u'k');
  const std::u16string tooLong(256, u'k');
  // The last path starts with a valid name, "A", and fails only at the second. The check for an
  // empty root further down shows that "A" is not left behind.
  const std::u16string malformed[] = {
      u"\\A", u"A\\", u"A\\\\B", u"\\", u"\\\\", tooLong, u"A\\" + tooLong + u"\\B"};
  for (const std::u16string& path : malformed) {
    // The trace shows at most eight characters, enough to tell the paths apart without printing
    // 256 of them. The cast to char is lossless because they are plain ASCII.
    SCOPED_TRACE(std::string(path.begin(), path.begin() + std::min<std::size_t>(path.size(), 8)));
    EXPECT_FALSE(store_.OpenKey(hklm_, path, true));
    EXPECT_FALSE(store_.OpenKey(hklm_, path, false));
  }
  EXPECT_TRUE(store_.SubkeyNames(hklm_).empty());  // nothing made on the way
  const auto key = store_.OpenKey(hklm_, u"A\\" + longest, true);
  ASSERT_TRUE(key);
  EXPECT_EQ(longest, store_.KeyName(*key));
}

TEST_F(RegistryStoreTest, OpenBelowAMissingKeyFails) {
  const auto key = store_.OpenKey(hklm_, u"Gone", true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(store_.DeleteTree(*key));
  // The id outlives its key. Creating a child must not attach a row to a parent that is gone, and
  // even the empty path, which names the key itself, has to check that the key exists.
  EXPECT_FALSE(store_.OpenKey(*key, u"Child", true));
  EXPECT_FALSE(store_.OpenKey(*key, u"", false));
  EXPECT_FALSE(store_.SetValue(*key, u"Name", 1, "x"));
}

TEST_F(RegistryStoreTest, SubkeysEnumerateSortedByFoldedName) {
  const auto parent = store_.OpenKey(hklm_, u"Sorted", true);
  ASSERT_TRUE(parent);
  for (const char16_t* name : {u"b", u"A", u"c", u"B2", u"a1", u"_x", u"10", u"9"}) {
    ASSERT_TRUE(store_.OpenKey(*parent, name, true));
  }
  // Folded to upper case as Windows compares, "_" sorts after the letters.
  const std::vector<std::u16string> expected = {u"10", u"9", u"A", u"a1", u"b", u"B2", u"c", u"_x"};
  // Names compare character by character, not as numbers, so "10" comes before "9". "b" folds to
  // "B", a prefix of "B2", and so precedes it.
  EXPECT_EQ(expected, store_.SubkeyNames(*parent));
  // Only direct children.
  ASSERT_TRUE(store_.OpenKey(*parent, u"b\\deeper", true));
  EXPECT_EQ(expected, store_.SubkeyNames(*parent));
}

TEST_F(RegistryStoreTest, ValuesReplaceAndKeepTheirFirstName) {
  const auto key = store_.OpenKey(hklm_, u"Values", true);
  ASSERT_TRUE(key);
  // The length is given because the literal starts with a NUL, which would otherwise end the
  // string at once. The bytes must come back whole, NULs included.
  const std::string binary("\0\1\2\0", 4);
  ASSERT_TRUE(store_.SetValue(*key, u"Name", 1, "first"));
  ASSERT_TRUE(store_.SetValue(*key, u"", 4, binary));  // the default value
  ASSERT_TRUE(store_.SetValue(*key, u"Empty", 3, ""));
  // Replaces type and data of the value first written as "Name"; the spelling of the first write
  // stays.
  ASSERT_TRUE(store_.SetValue(*key, u"NAME", 3, binary));

  const auto value = store_.GetValue(*key, u"nAmE");
  ASSERT_TRUE(value);
  EXPECT_EQ(u"Name", value->name);
  EXPECT_EQ(3u, value->type);
  EXPECT_EQ(binary, value->data);
  const auto empty = store_.GetValue(*key, u"empty");
  ASSERT_TRUE(empty);
  // A value without data is present with zero bytes, which differs from a missing value.
  EXPECT_EQ("", empty->data);
  EXPECT_EQ(binary, store_.GetValue(*key, u"")->data);

  // Values come in the order they were first written: sorted by name, the default value would
  // lead, and had the replacement been a delete and insert, "Name" would be last.
  const std::vector<RegistryValue> values = store_.Values(*key);
  ASSERT_EQ(3u, values.size());
  EXPECT_EQ(u"Name", values[0].name);
  EXPECT_EQ(u"", values[1].name);
  EXPECT_EQ(u"Empty", values[2].name);

  EXPECT_TRUE(store_.DeleteValue(*key, u"name"));
  EXPECT_FALSE(store_.DeleteValue(*key, u"name"));
  EXPECT_FALSE(store_.GetValue(*key, u"Name"));
  EXPECT_EQ(2u, store_.Values(*key).size());
}

TEST_F(RegistryStoreTest, DeleteTreeRemovesSubkeysAndValuesOnly) {
  const auto parent = store_.OpenKey(hklm_, u"Parent", true);
  const auto doomed = store_.OpenKey(hklm_, u"Parent\\Doomed", true);
  const auto deep = store_.OpenKey(hklm_, u"Parent\\Doomed\\X\\Y", true);
  const auto sibling = store_.OpenKey(hklm_, u"Parent\\Sibling", true);
  ASSERT_TRUE(parent && doomed && deep && sibling);
  ASSERT_TRUE(store_.SetValue(*doomed, u"V", 1, "d"));
  ASSERT_TRUE(store_.SetValue(*deep, u"V", 1, "y"));
  ASSERT_TRUE(store_.SetValue(*parent, u"V", 1, "p"));

  EXPECT_TRUE(store_.DeleteTree(*doomed));
  EXPECT_FALSE(store_.KeyExists(*doomed));
  EXPECT_FALSE(store_.KeyExists(*deep));
  EXPECT_TRUE(store_.Values(*deep).empty());
  EXPECT_TRUE(store_.Values(*doomed).empty());
  EXPECT_EQ(std::vector<std::u16string>{u"Sibling"}, store_.SubkeyNames(*parent));
  EXPECT_EQ("p", store_.GetValue(*parent, u"V")->data);
  EXPECT_FALSE(store_.DeleteTree(*doomed));

  // The rows are gone, not only unreachable.
  sqlite3_stmt* count = nullptr;
  // Counting rows directly finds orphans that lookups by path would never reach.
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(MachineDatabase(),
                                          "SELECT (SELECT count(*) FROM registry_keys), "
                                          "(SELECT count(*) FROM registry_values)",
                                          -1, &count, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(count));
  EXPECT_EQ(4 + 2, sqlite3_column_int(count, 0));  // the roots, Parent and Sibling
  // Only the value of Parent is left; those of Doomed and Y went with their keys.
  EXPECT_EQ(1, sqlite3_column_int(count, 1));
  sqlite3_finalize(count);

  EXPECT_FALSE(store_.DeleteTree(hklm_));  // root keys stay
  EXPECT_TRUE(store_.KeyExists(*parent));
}

TEST_F(RegistryStoreTest, DataSurvivesReopening) {
  ASSERT_TRUE(store_.SetValue(*store_.OpenKey(hklm_, u"Kept\\Sub", true), u"V", 1, "kept"));
  UseMachineFolder("");
  UseMachineFolder(machine_.folder());
  // A store keeps the bare connection pointer it was given, so after the switch of folders a new
  // one is built and `store_` is left alone.
  RegistryStore reopened(MachineDatabase());
  const auto key = reopened.OpenKey(hklm_, u"kept\\sub", false);
  ASSERT_TRUE(key);
  EXPECT_EQ("kept", reopened.GetValue(*key, u"v")->data);
}

TEST_F(RegistryStoreTest, ThreadsLoseNoWrite) {
  constexpr int kThreads = 2;
  constexpr int kKeys = 200;
  std::vector<std::thread> threads;
  // One slot per thread, allocated beforehand, lets the threads count without a lock; the slots
  // are read only after the joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &failures] {
      RegistryStore store(MachineDatabase());
      for (int i = 0; i < kKeys; ++i) {
        const std::string name = "Race\\t" + std::to_string(t) + "-" + std::to_string(i);
        const auto key = store.OpenKey(hklm_, std::u16string(name.begin(), name.end()), true);
        // Opening and setting are separate operations, so the other thread can get in between
        // them.
        if (!key || !store.SetValue(*key, u"I", 4, std::to_string(i))) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(kThreads, 0), failures);
  const auto race = store_.OpenKey(hklm_, u"Race", false);
  ASSERT_TRUE(race);
  EXPECT_EQ(static_cast<std::size_t>(kThreads * kKeys), store_.SubkeyNames(*race).size());
}

TEST_F(RegistryStoreTest, ProcessesLoseNoWrite) {
  constexpr int kProcesses = 2;
  constexpr int kKeys = 200;
  // Each process also creates the shared parents on its first key.
  const int failed = RunInChildren(machine_.folder(), kProcesses, [](RegistryStore& store, int p) {
    const RegistryKeyId root = store.RootKey(RegistryRoot::kLocalMachine);
    for (int i = 0; i < kKeys; ++i) {
      const std::string name =
          "Software\\Race\\p" + std::to_string(p) + "-" + std::to_string(i) + "\\Leaf";
      const auto key = store.OpenKey(root, std::u16string(name.begin(), name.end()), true);
      if (!key || !store.SetValue(*key, u"I", 4, std::to_string(i))) return false;
    }
    return true;
  });
  EXPECT_EQ(0, failed);
  const auto software = store_.OpenKey(hklm_, u"Software", false);
  ASSERT_TRUE(software);
  // Both processes may try to create "Race" at the same moment; a single entry shows that the
  // later one found the earlier one's key.
  EXPECT_EQ(std::vector<std::u16string>{u"Race"}, store_.SubkeyNames(*software));
  const auto race = store_.OpenKey(*software, u"Race", false);
  ASSERT_TRUE(race);
  const std::vector<std::u16string> names = store_.SubkeyNames(*race);
  EXPECT_EQ(static_cast<std::size_t>(kProcesses * kKeys), names.size());
  for (const std::u16string& name : names) {
    const auto leaf = store_.OpenKey(*race, name + u"\\Leaf", false);
    ASSERT_TRUE(leaf);
    EXPECT_TRUE(store_.GetValue(*leaf, u"I"));
  }
}

TEST_F(RegistryStoreTest, KilledProcessKeepsCommittedWrites) {
  const int failed = RunInChildren(machine_.folder(), 1, [](RegistryStore& store, int) {
    const RegistryKeyId root = store.RootKey(RegistryRoot::kLocalMachine);
    if (!store.OpenKey(root, u"Committed", true)) return false;
    // Dies holding the write lock in the middle of a transaction.
    sqlite3* db = MachineDatabase();
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "INSERT INTO registry_keys(parent, name, folded) "
                 "VALUES(1, 'Uncommitted', 'UNCOMMITTED')",
                 nullptr, nullptr, nullptr);
    // SIGKILL cannot be caught, so no rollback and no closing of the connection runs in the child.
    // Were it to survive, it would return true and the count of failures would be 0, not 1.
    raise(SIGKILL);
    return true;
  });
  EXPECT_EQ(1, failed);  // killed
  EXPECT_TRUE(store_.OpenKey(hklm_, u"Committed", false));
  EXPECT_FALSE(store_.OpenKey(hklm_, u"Uncommitted", false));
  EXPECT_TRUE(store_.OpenKey(hklm_, u"After", true));  // the lock went with it
}

// A key and its values are written whole or not at all: a value that
// cannot be written takes the new keys and the values before it back too.
TEST_F(RegistryStoreTest, WriteKeyIsAllOrNothing) {
  sqlite3* db = MachineDatabase();
  // A TEMP trigger belongs to this connection alone and leaves the stored schema as it is.
  // RAISE(ABORT) undoes just the failing insert and keeps the transaction open, so taking back the
  // keys and "First" is up to WriteKey.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TEMP TRIGGER refuse BEFORE INSERT ON registry_values "
                         "WHEN NEW.name = 'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_FALSE(store_.WriteKey(hklm_, u"New\\Entry", {{u"First", 1, "a"}, {u"Refused", 1, "b"}}));
  EXPECT_FALSE(store_.OpenKey(hklm_, u"New", false));

  const auto key =
      store_.WriteKey(hklm_, u"New\\Entry", {{u"First", 1, "a"}, {u"Second", 4, "bcde"}});
  ASSERT_TRUE(key);
  EXPECT_EQ(store_.OpenKey(hklm_, u"new\\entry", false), key);
  ASSERT_EQ(store_.Values(*key).size(), 2u);
  EXPECT_EQ(store_.GetValue(*key, u"second")->data, "bcde");
  // Written again: the key is reused and its values replaced in place.
  EXPECT_EQ(store_.WriteKey(hklm_, u"New\\Entry", {{u"First", 1, "z"}}), key);
  EXPECT_EQ(store_.GetValue(*key, u"First")->data, "z");
  // "Second" was not in the latest list and is still there: WriteKey sets the values it is given
  // and removes none.
  EXPECT_EQ(store_.Values(*key).size(), 2u);
  sqlite3_exec(db, "DROP TRIGGER temp.refuse", nullptr, nullptr, nullptr);
}

}  // namespace
// A key that must be new is written only where there is none: processes
// racing for the same names each take a different one, and a name taken
// keeps its first writer's values.
TEST_F(RegistryStoreTest, WriteNewKeyTakesEachNameOnce) {
  const auto first = store_.WriteNewKey(hklm_, u"Taken\\One", {{u"By", 1, "first"}});
  ASSERT_TRUE(first);
  EXPECT_FALSE(store_.WriteNewKey(hklm_, u"taken\\ONE", {{u"By", 1, "second"}}));
  EXPECT_EQ(store_.GetValue(*first, u"By")->data, "first");
  // The empty path names the root itself, which exists already, so the call is refused and the
  // root gets no value.
  EXPECT_FALSE(store_.WriteNewKey(hklm_, u"", {{u"By", 1, "root"}}));
  EXPECT_FALSE(store_.GetValue(hklm_, u"By"));

  // Each process needs 20 / 2 = 10 names, so together they use up the 20 exactly.
  constexpr int kProcesses = 2;
  constexpr int kNames = 20;
  const int failed = RunInChildren(machine_.folder(), kProcesses, [](RegistryStore& store, int p) {
    const RegistryKeyId root = store.RootKey(RegistryRoot::kLocalMachine);
    // Each process takes the lowest free name, kNames / kProcesses times.
    for (int taken = 0; taken < kNames / kProcesses;) {
      // The search starts again at n0 after each success, which keeps both processes trying for
      // the same lowest names.
      for (int i = 0; i < kNames; ++i) {
        const std::string name = "Race\\n" + std::to_string(i);
        if (store.WriteNewKey(root, std::u16string(name.begin(), name.end()),
                              {{u"By", 1, std::to_string(p)}})) {
          ++taken;
          break;
        }
        // Reached only when n19 was refused too, since a success breaks out first. Without this
        // exit the outer loop would never end.
        if (i == kNames - 1) return false;  // every name gone
      }
    }
    return true;
  });
  EXPECT_EQ(0, failed);
  const auto race = store_.OpenKey(hklm_, u"Race", false);
  ASSERT_TRUE(race);
  int byFirst = 0;
  for (const RegistrySubkey& key : store_.Subkeys(*race)) {
    const auto by = store_.GetValue(key.id, u"By");
    ASSERT_TRUE(by);
    byFirst += by->data == "0";
  }
  // Had both processes been granted the same name, each would still count ten successes, but fewer
  // than 20 keys would exist.
  EXPECT_EQ(store_.Subkeys(*race).size(), static_cast<std::size_t>(kNames));
  // Ten keys signed "0" out of 20 leave ten for the other process, so no winner's value was
  // overwritten.
  EXPECT_EQ(byFirst, kNames / kProcesses);
}

}  // namespace standin
