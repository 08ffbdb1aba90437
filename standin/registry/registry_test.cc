/*
 * Drives the registry calls as a program would, on a scratch machine made for each test, and
 * checks their result codes and what the database holds afterwards. The RegistryTest fixture also
 * compares the number of open handles before and after, so a test that forgets a close fails.
 * Where the API's own answer is not enough, a test asks RegistryStore directly, counts SQL
 * statements through SQLite's trace hook, or makes changes from a second process started with
 * Spawn and awaited with Succeeded.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/registry_store/registry_store.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/trace_log.h"

namespace {

using standin::LiveRegistryHandleCount;

// The key under the user's root that tests build their own keys below. Code run in a second
// process spells the same path out, so the two must change together.
const WCHAR kScratch[] = u"Software\\Quorvane";

standin::MachineSettings Elevated(bool elevated) {
  standin::MachineSettings settings;
  settings.elevated = elevated;
  return settings;
}

// Creates the key, or opens it if it exists, with `access` on the new handle, which the caller
// closes. Failure gives null, and the code goes to `result` when asked for. Callers that need only
// the key write RegCloseKey(Create(...)); after a failed create RegCloseKey just refuses the null.
HKEY Create(HKEY parent, const std::u16string& path, REGSAM access = KEY_ALL_ACCESS,
            DWORD* disposition = nullptr, LONG* result = nullptr) {
  HKEY key = nullptr;
  const LONG rc = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                  nullptr, &key, disposition);
  if (result) *result = rc;
  return rc == ERROR_SUCCESS ? key : nullptr;
}

LONG OpenResult(HKEY parent, const std::u16string& path, REGSAM access = KEY_READ) {
  // A value that is not null, so that the check below proves that a failed open cleared the
  // caller's variable and did not merely leave it alone.
  HKEY key = reinterpret_cast<HKEY>(1);
  const LONG rc = RegOpenKeyExW(parent, path.c_str(), 0, access, &key);
  if (rc == ERROR_SUCCESS) {
    // Closed at once: callers want only the code, and a handle left open here would fail the
    // fixture's count.
    RegCloseKey(key);
  } else {
    EXPECT_EQ(key, nullptr) << "a failed open leaves no handle";
  }
  return rc;
}

// `bytes` is passed exactly as given, and its size is the value's size: a string's terminator is
// included only if the caller put one in, as StringBytes does by default.
LONG SetBytes(HKEY key, const WCHAR* name, DWORD type, const std::string& bytes) {
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
}

// The text as the bytes of a string value: "abc" gives (3 + 1) * 2 = 8 bytes with its terminator
// and 6 without. c_str() guarantees the terminator that the longer form reads.
std::string StringBytes(const std::u16string& text, bool terminated = true) {
  return std::string(reinterpret_cast<const char*>(text.c_str()),
                     (text.size() + (terminated ? 1 : 0)) * sizeof(char16_t));
}

// Steps the index up from 0 until a call fails and takes any failure as the end, though only
// ERROR_NO_MORE_ITEMS passes the check. 256 units hold the longest key name, 255 characters, and
// its terminator.
std::vector<std::u16string> Enumerate(HKEY key) {
  std::vector<std::u16string> names;
  WCHAR name[256];
  for (DWORD index = 0;; ++index) {
    const LONG rc = RegEnumKeyW(key, index, name, 256);
    if (rc != ERROR_SUCCESS) {
      EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
      return names;
    }
    names.push_back(name);
  }
}

// Joined with commas so that one comparison checks the names, their number and their order; no
// names give an empty string.
std::string Narrow(const std::vector<std::u16string>& names) {
  std::string text;
  for (const std::u16string& name : names) {
    text += (text.empty() ? "" : ",") + standin::Utf16ToUtf8(name);
  }
  return text;
}

// Every test ends with all the handles it opened closed.
class RegistryTest : public testing::Test {
 protected:
  // The machine is a member, so it exists before SetUp reads the handle count and is still there
  // for TearDown's check.
  explicit RegistryTest(bool elevated = true) : machine_(Elevated(elevated)) {}
  // The count is compared with its value at the start and not with zero, so a handle left open by
  // one test fails that test and not the ones that follow.
  void SetUp() override { handles_ = LiveRegistryHandleCount(); }
  void TearDown() override { EXPECT_EQ(LiveRegistryHandleCount(), handles_); }

  standin::ScopedTestMachine machine_;
  long handles_ = 0;
};

TEST_F(RegistryTest, CreateOrOpenMakesParentsAndReportsWhatItDid) {
  DWORD disposition = 0;
  // One is made on the way to Two, although the call asks only for the last key. The two opens
  // that follow find both parents, the second in another letter case.
  HKEY deep = Create(HKEY_CURRENT_USER, u"Software\\Quorvane\\One\\Two", KEY_READ, &disposition);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, u"Software\\Quorvane"), ERROR_SUCCESS);
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, u"SOFTWARE\\quorvane\\one"), ERROR_SUCCESS);

  HKEY again = Create(HKEY_CURRENT_USER, u"software\\QUORVANE\\one\\TWO", KEY_READ, &disposition);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
  EXPECT_NE(again, deep);  // every open is a handle of its own

  // The key itself, through a new handle, from an empty or absent path.
  for (const WCHAR* self : {u"", static_cast<const WCHAR*>(nullptr)}) {
    HKEY key = nullptr;
    // Cleared in each round, so that the check below sees what this call wrote and not what the
    // last one left.
    disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(deep, self, 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_NE(key, deep);
    EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);

  // Opening alone creates nothing.
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, u"Software\\Quorvane\\Missing\\Deeper"),
            ERROR_FILE_NOT_FOUND);
  // The failed open of Deeper must not have made its parent on the way, as a create would have.
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, u"Software\\Quorvane\\Missing"), ERROR_FILE_NOT_FOUND);
}

// Path forms, the order subkeys enumerate in and name buffers that are too
// small are the conformance program's (registry_cases::kPaths, kCreated,
// kPastTheEnd, kNameBuffers).

// Buffers offered for a value (registry_cases::kQueries) and values read back
// as stored (registry_cases::StoredValues) are the conformance program's;
// here, deleting a value.
TEST_F(RegistryTest, DeletedValuesAreGone) {
  HKEY key = Create(HKEY_CURRENT_USER, kScratch);
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(SetBytes(key, u"Short", REG_SZ, StringBytes(u"abc", false)), ERROR_SUCCESS);
  DWORD size = 0;
  // Deleted under another spelling than it was set with, since value names match whatever their
  // letter case. The second delete below then has nothing left to find.
  EXPECT_EQ(RegDeleteValueW(key, u"SHORT"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"Short", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, u"Short"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, HandleAccessIsChecked) {
  HKEY reader = Create(HKEY_CURRENT_USER, kScratch, KEY_READ);
  HKEY writer = Create(HKEY_CURRENT_USER, kScratch, KEY_WRITE);
  // Three handles to one key that differ only in their rights: the first call creates it, the
  // others open it. A handle with no rights at all is still given out, and is refused only when it
  // is used.
  HKEY nothing = Create(HKEY_CURRENT_USER, kScratch, 0);
  ASSERT_TRUE(reader && writer && nothing);
  const std::string path = StringBytes(u"C:\\x.dll");
  DWORD size = 0;
  WCHAR name[16];

  EXPECT_EQ(SetBytes(reader, u"GDFBinaryPath", REG_SZ, path), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetBytes(writer, u"GDFBinaryPath", REG_SZ, path), ERROR_SUCCESS);
  // With no data buffer the query asks for the size alone; even that needs the right to read.
  EXPECT_EQ(RegQueryValueExW(writer, u"GDFBinaryPath", nullptr, nullptr, nullptr, &size),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExW(reader, u"GDFBinaryPath", nullptr, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(nothing, u"GDFBinaryPath", nullptr, nullptr, nullptr, &size),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumKeyW(writer, 0, name, 16), ERROR_ACCESS_DENIED);
  // ERROR_NO_MORE_ITEMS and not ERROR_ACCESS_DENIED: the right was there, and the key simply has
  // no subkeys yet.
  EXPECT_EQ(RegEnumKeyW(reader, 0, name, 16), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegDeleteValueW(reader, u"GDFBinaryPath"), ERROR_ACCESS_DENIED);
  // Creating below a handle does not depend on the handle's rights.
  HKEY child = Create(reader, u"Child", KEY_READ);
  EXPECT_NE(child, nullptr);
  if (child) RegCloseKey(child);
  // Generic rights map onto the key's.
  HKEY generic = Create(HKEY_CURRENT_USER, kScratch, 0x80000000 /* GENERIC_READ */);
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(RegQueryValueExW(generic, u"GDFBinaryPath", nullptr, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(SetBytes(generic, u"Other", REG_SZ, path), ERROR_ACCESS_DENIED);
  for (HKEY key : {reader, writer, nothing, generic}) EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// WOW64's redirector: a 32-bit process's paths into HKLM\SOFTWARE land in
// SOFTWARE\Wow6432Node, in any letter case and by every call that takes a
// path; KEY_WOW64_64KEY, other roots and other keys are left alone.
TEST(Wow64RegistryTest, MachineSoftwareIsRedirected) {
  standin::MachineSettings settings;
  settings.wow64 = true;
  standin::ScopedTestMachine machine(settings);
  // Asks the store directly, past the redirector, so the answer tells where a key really lies. The
  // last argument is false so that asking for a missing key does not make it.
  const auto stored = [](std::u16string_view path) {
    standin::RegistryStore store(standin::MachineDatabase());
    return store.OpenKey(store.RootKey(standin::RegistryRoot::kLocalMachine), path, false)
        .has_value();
  };
  // Rows below Game end in letters of their own, so a key made by one row cannot satisfy the check
  // of another. The second row has a doubled and a trailing separator, the third already names
  // Wow6432Node and must not be sent there twice, and SOFTWAREX shows that only the whole first
  // part of a path counts as SOFTWARE.
  const struct {
    const WCHAR* path;
    REGSAM view;
    std::u16string_view lands;
  } cases[] = {
      {W("SOFTWARE\\Game\\A"), 0, u"SOFTWARE\\Wow6432Node\\Game\\A"},
      {W("software\\\\Game\\B\\"), 0, u"SOFTWARE\\Wow6432Node\\Game\\B"},
      {W("Software\\Wow6432Node\\Game\\C"), 0, u"SOFTWARE\\Wow6432Node\\Game\\C"},
      {W("SOFTWARE\\Game\\D"), KEY_WOW64_64KEY, u"SOFTWARE\\Game\\D"},
      {W("SOFTWARE\\Game\\E"), KEY_WOW64_32KEY, u"SOFTWARE\\Wow6432Node\\Game\\E"},
      {W("SOFTWAREX\\Game"), 0, u"SOFTWAREX\\Game"},
      {W("SYSTEM\\Game"), 0, u"SYSTEM\\Game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.lands));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, c.path, 0, nullptr, 0, KEY_ALL_ACCESS | c.view,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_TRUE(stored(c.lands));
    // Opened again through the same view.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.path, 0, KEY_READ | c.view, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  // A went to the 32-bit side only. The check after this one would find a Wow6432Node inside
  // itself if the third row had been redirected in spite of naming that key already.
  EXPECT_FALSE(stored(u"SOFTWARE\\Game\\A"));
  EXPECT_FALSE(stored(u"SOFTWARE\\Wow6432Node\\Wow6432Node"));

  // A handle to SOFTWARE is the 32-bit view's: its subkeys follow.
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, W("Software"), 0, KEY_READ, &software),
            ERROR_SUCCESS);
  WCHAR name[64];
  ASSERT_EQ(RegEnumKeyW(software, 0, name, 64), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string_view(name), u"Game");
  HKEY game = nullptr;
  EXPECT_EQ(RegOpenKeyExW(software, W("Game\\A"), 0, KEY_READ, &game), ERROR_SUCCESS);
  // D was made through KEY_WOW64_64KEY and lies under the plain SOFTWARE\Game, which this handle
  // does not show; A, from the first row, lies on the handle's own side.
  EXPECT_EQ(RegOpenKeyExW(software, W("Game\\D"), 0, KEY_READ, &game), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(software), ERROR_SUCCESS);

  // The user's hive has no second view.
  HKEY user = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, W("Software\\Game"), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &user, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(user), ERROR_SUCCESS);
  {
    standin::RegistryStore store(standin::MachineDatabase());
    EXPECT_TRUE(store.OpenKey(store.RootKey(standin::RegistryRoot::kCurrentUser), u"Software\\Game",
                              false));
  }

  // Recursive deletion takes the redirected key.
  EXPECT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, W("SOFTWARE\\Game\\A")), ERROR_SUCCESS);
  EXPECT_FALSE(stored(u"SOFTWARE\\Wow6432Node\\Game\\A"));
  // The delete took the 32-bit side's Game\A and did not touch the Game of the same name on the
  // 64-bit side.
  EXPECT_TRUE(stored(u"SOFTWARE\\Game\\D"));
}

// Without WOW64 the paths are taken as written, unless KEY_WOW64_32KEY asks
// for the 32-bit view.
TEST(Wow64RegistryTest, NativeProcessSeesThe64BitView) {
  standin::ScopedTestMachine machine;
  // One key through each view, under different names, so that a key on the wrong side shows up in
  // the four checks below: Game belongs only in SOFTWARE itself, Game32 only in Wow6432Node.
  for (REGSAM view : {REGSAM{0}, REGSAM{KEY_WOW64_32KEY}}) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, view ? W("SOFTWARE\\Game32") : W("SOFTWARE\\Game"), 0,
                        nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  standin::RegistryStore store(standin::MachineDatabase());
  const auto root = store.RootKey(standin::RegistryRoot::kLocalMachine);
  EXPECT_TRUE(store.OpenKey(root, u"SOFTWARE\\Game", false));
  EXPECT_FALSE(store.OpenKey(root, u"SOFTWARE\\Wow6432Node\\Game", false));
  EXPECT_TRUE(store.OpenKey(root, u"SOFTWARE\\Wow6432Node\\Game32", false));
  EXPECT_FALSE(store.OpenKey(root, u"SOFTWARE\\Game32", false));
}

class StandardUserTest : public RegistryTest {
 protected:
  // Not elevated from the first call on, unlike a test that takes the elevation away later with
  // WriteSettings.
  StandardUserTest() : RegistryTest(/*elevated=*/false) {}
};

TEST_F(StandardUserTest, MachineKeysAreReadOnly) {
  // Made by an administrator beforehand.
  {
    // Written through the store, which does not look at the elevation; the registry calls would
    // refuse a standard user this key.
    standin::RegistryStore store(standin::MachineDatabase());
    const auto machine = store.RootKey(standin::RegistryRoot::kLocalMachine);
    const auto key = store.OpenKey(machine, u"Software\\Existing", true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(store.SetValue(*key, u"Value", REG_SZ, StringBytes(u"x")));
  }
  // Each row holds a call, run only by the loop below, and the code it must return. The rows share
  // one database and run in order, so a refused call has to leave Existing as it was for the rows
  // after it.
  const struct {
    const char* what;
    std::function<LONG()> call;
    LONG result;
  } cases[] = {
      {"create a missing key for reading",
       [] {
         // Needs no first value: Create fills it through its last parameter whether it succeeds or
         // not.
         LONG rc;
         HKEY key =
             Create(HKEY_LOCAL_MACHINE, u"Software\\Missing\\Deeper", KEY_READ, nullptr, &rc);
         if (key) RegCloseKey(key);
         return rc;
       },
       ERROR_ACCESS_DENIED},
      {"create-or-open an existing key for reading",
       [] {
         LONG rc;
         HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Existing", KEY_READ, nullptr, &rc);
         if (key) RegCloseKey(key);
         return rc;
       },
       ERROR_SUCCESS},
      {"create-or-open an existing key for writing",
       [] {
         LONG rc;
         HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Existing", KEY_WRITE, nullptr, &rc);
         if (key) RegCloseKey(key);
         return rc;
       },
       ERROR_ACCESS_DENIED},
      {"open an existing key with KEY_SET_VALUE",
       [] { return OpenResult(HKEY_LOCAL_MACHINE, u"Software\\Existing", KEY_SET_VALUE); },
       ERROR_ACCESS_DENIED},
      {"open an existing key with KEY_ALL_ACCESS",
       [] { return OpenResult(HKEY_LOCAL_MACHINE, u"Software\\Existing", KEY_ALL_ACCESS); },
       ERROR_ACCESS_DENIED},
      {"open with MAXIMUM_ALLOWED",
       [] { return OpenResult(HKEY_LOCAL_MACHINE, u"Software\\Existing", 0x02000000); },
       ERROR_SUCCESS},
      {"set a value on the root",
       [] { return SetBytes(HKEY_LOCAL_MACHINE, u"Value", REG_SZ, StringBytes(u"y")); },
       ERROR_ACCESS_DENIED},
      {"delete a key",
       [] { return static_cast<LONG>(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Existing")); },
       ERROR_ACCESS_DENIED},
      {"delete a missing key",
       [] { return static_cast<LONG>(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Missing")); },
       ERROR_FILE_NOT_FOUND},
      {"write below the user's own root",
       [] {
         // The refusals above belong to the machine root: the same user can create and write below
         // the user's own. `rc` starts as Create's code and becomes that of SetBytes once the key
         // is open, so a failure of either shows.
         LONG rc;
         HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Mine", KEY_WRITE, nullptr, &rc);
         if (key) {
           rc = SetBytes(key, u"Value", REG_SZ, StringBytes(u"y"));
           RegCloseKey(key);
         }
         return rc;
       },
       ERROR_SUCCESS},
  };
  // EXPECT and not ASSERT, so that a failing row is named by `what` and the rows after it still
  // run.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.result) << c.what;

  // Reading is allowed and nothing changed.
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software", KEY_READ);
  ASSERT_NE(key, nullptr);
  // Existing alone: the refused delete kept it, and the refused create of Missing\Deeper did not
  // leave even Missing behind.
  EXPECT_EQ(Narrow(Enumerate(key)), "Existing");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  HKEY existing = Create(key, u"Existing", KEY_READ);
  ASSERT_NE(existing, nullptr);
  EXPECT_EQ(RegQueryValueExW(existing, u"Value", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // The one letter stored at the start and its terminator, two units of two bytes.
  EXPECT_EQ(size, 4u);
  RegCloseKey(existing);
  RegCloseKey(key);
}

TEST_F(RegistryTest, RightsFollowTheElevationOfTheMoment) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Quorvane", KEY_WRITE);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(SetBytes(key, u"Before", REG_SZ, StringBytes(u"x")), ERROR_SUCCESS);
  // The handle keeps the KEY_WRITE it was given while elevated, yet the calls after this are
  // refused: for a machine key the elevation counts at each write and not only at the open.
  // Closing still works.
  standin::WriteSettings(Elevated(false));
  EXPECT_EQ(SetBytes(key, u"After", REG_SZ, StringBytes(u"x")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(key, u"Before"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, RecursiveDeleteTakesTheWholeTreeAndLeavesTheParent) {
  HKEY scratch = Create(HKEY_CURRENT_USER, kScratch);
  ASSERT_NE(scratch, nullptr);
  // Game gets a deep branch and a shallow one, so that the delete has to go down several levels;
  // Keep is the sibling that must stay. Only the last key of each path is given a value.
  for (const char16_t* path : {u"Game\\A\\Deep\\Deeper", u"Game\\B", u"Keep"}) {
    HKEY key = Create(scratch, path);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(SetBytes(key, u"GDFBinaryPath", REG_SZ, StringBytes(u"C:\\x.dll")), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  ASSERT_EQ(SetBytes(scratch, u"Own", REG_SZ, StringBytes(u"kept")), ERROR_SUCCESS);

  // Named in another letter case, and everything below Game goes in this one call. Keep and the
  // value Own then show that the parent lost nothing else.
  EXPECT_EQ(SHDeleteKeyW(scratch, u"GAME"), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(Narrow(Enumerate(scratch)), "Keep");
  EXPECT_EQ(OpenResult(scratch, u"Game\\A\\Deep"), ERROR_FILE_NOT_FOUND);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(scratch, u"Own", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(SHDeleteKeyW(scratch, u"Game"), DWORD{ERROR_FILE_NOT_FOUND});
  // A path that begins with a backslash is refused as malformed even though Keep exists.
  EXPECT_EQ(SHDeleteKeyW(scratch, u"\\Keep"), DWORD{ERROR_BAD_PATHNAME});

  // A made-again key is empty: nothing of the old tree comes back.
  HKEY remade = Create(scratch, u"Game\\A\\Deep");
  ASSERT_NE(remade, nullptr);
  EXPECT_TRUE(Enumerate(remade).empty());
  EXPECT_EQ(RegQueryValueExW(remade, u"GDFBinaryPath", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(remade);

  // Without a path the key stays and loses what it holds.
  EXPECT_EQ(SHDeleteKeyW(scratch, nullptr), DWORD{ERROR_SUCCESS});
  EXPECT_TRUE(Enumerate(scratch).empty());
  EXPECT_EQ(RegQueryValueExW(scratch, u"Own", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenResult(HKEY_CURRENT_USER, kScratch), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

TEST_F(RegistryTest, HandleOfADeletedKey) {
  HKEY scratch = Create(HKEY_CURRENT_USER, kScratch);
  // Opened before the key is deleted through its parent. From then on each use of this handle,
  // other than closing it, has to answer ERROR_KEY_DELETED.
  HKEY doomed = Create(HKEY_CURRENT_USER, u"Software\\Quorvane\\Doomed");
  ASSERT_TRUE(scratch && doomed);
  ASSERT_EQ(SetBytes(doomed, u"Value", REG_SZ, StringBytes(u"x")), ERROR_SUCCESS);
  ASSERT_EQ(SHDeleteKeyW(scratch, u"Doomed"), DWORD{ERROR_SUCCESS});

  DWORD size = 0;
  WCHAR name[16];
  LONG rc = 0;
  EXPECT_EQ(RegQueryValueExW(doomed, u"Value", nullptr, nullptr, nullptr, &size),
            ERROR_KEY_DELETED);
  // This value was never set, and the answer is still about the key, so a program can tell a
  // deleted key from a missing value.
  EXPECT_EQ(RegQueryValueExW(doomed, u"Other", nullptr, nullptr, nullptr, &size),
            ERROR_KEY_DELETED);
  EXPECT_EQ(SetBytes(doomed, u"Value", REG_SZ, StringBytes(u"y")), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteValueW(doomed, u"Value"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyW(doomed, 0, name, 16), ERROR_KEY_DELETED);
  EXPECT_EQ(Create(doomed, u"Child", KEY_READ, nullptr, &rc), nullptr);
  EXPECT_EQ(rc, ERROR_KEY_DELETED);
  // An empty path opens the handle's own key again; success here would give out a fresh handle to
  // a key that is gone.
  EXPECT_EQ(OpenResult(doomed, u""), ERROR_KEY_DELETED);
  EXPECT_EQ(SHDeleteKeyW(doomed, u"Child"), DWORD{ERROR_KEY_DELETED});
  EXPECT_TRUE(Enumerate(scratch).empty()) << "nothing was made below the deleted key";
  // The handle outlives its key and still has to be closed, or the fixture's count would be one
  // too high.
  EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

// A key made again at the same path is another key: the old handle must
// not reach it, whatever id the new key is given.
TEST_F(RegistryTest, HandleOfADeletedKeyDoesNotReachItsSuccessor) {
  HKEY scratch = Create(HKEY_CURRENT_USER, kScratch);
  HKEY doomed = Create(scratch, u"Doomed");
  ASSERT_TRUE(scratch && doomed);
  ASSERT_EQ(SHDeleteKeyW(scratch, u"Doomed"), DWORD{ERROR_SUCCESS});
  HKEY successor = Create(scratch, u"Doomed");
  ASSERT_NE(successor, nullptr);
  ASSERT_EQ(SetBytes(successor, u"Value", REG_SZ, StringBytes(u"new")), ERROR_SUCCESS);
  // Gives the successor a subkey, as the step before gave it a value. A call through the old
  // handle would therefore find something if it reached the new key, and the ERROR_KEY_DELETED
  // below cannot come from looking into an empty one.
  RegCloseKey(Create(successor, u"Child"));

  DWORD size = 0;
  WCHAR name[16];
  EXPECT_EQ(RegQueryValueExW(doomed, u"Value", nullptr, nullptr, nullptr, &size),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyW(doomed, 0, name, 16), ERROR_KEY_DELETED);
  EXPECT_EQ(OpenResult(doomed, u"Child"), ERROR_KEY_DELETED);
  EXPECT_EQ(SetBytes(doomed, u"Other", REG_SZ, StringBytes(u"x")), ERROR_KEY_DELETED);
  // The write refused through the old handle must not have landed in the new key either.
  EXPECT_EQ(RegQueryValueExW(successor, u"Other", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(successor), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ClosingCountsHandlesAndRefusesStrangers) {
  const long before = LiveRegistryHandleCount();
  HKEY a = Create(HKEY_CURRENT_USER, kScratch);
  // An empty path gives a second handle to the same key, and it counts separately: hence the two
  // below.
  HKEY b = Create(a, u"");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(LiveRegistryHandleCount(), before + 2);
  // Failed opens leave no handle behind.
  EXPECT_EQ(OpenResult(a, u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenResult(a, u"\\Bad"), ERROR_BAD_PATHNAME);
  EXPECT_EQ(LiveRegistryHandleCount(), before + 2);

  EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
  // The first close ended this handle, so its value now means nothing; b, a handle to the same
  // key, is unaffected and closes normally.
  EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(b), ERROR_SUCCESS);
  EXPECT_EQ(LiveRegistryHandleCount(), before);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  // A predefined root is not in the table of open handles, so closing it succeeds and leaves the
  // count as it was, which the last check of this test confirms.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  // A closed or made-up handle is refused by every call.
  long somewhere = 0;
  // The address of a local variable: a well-formed pointer that was never given out as a handle.
  HKEY stranger = reinterpret_cast<HKEY>(&somewhere);
  DWORD size = 0;
  WCHAR name[8];
  HKEY out = nullptr;
  // An HKEY is the address of its KeyHandle, so a handle opened after `a` was closed could be
  // given the same value and make it valid again. Nothing is opened successfully between that
  // close and the end of this loop; keep it so when adding checks.
  for (HKEY bad : {a, stranger}) {
    EXPECT_EQ(RegCreateKeyExW(bad, u"X", 0, nullptr, 0, KEY_READ, nullptr, &out, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(bad, u"X", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyW(bad, 0, name, 8), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(bad, u"X", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetBytes(bad, u"X", REG_SZ, StringBytes(u"x")), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValueW(bad, u"X"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SHDeleteKeyW(bad, u"X"), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(LiveRegistryHandleCount(), before);
}

TEST_F(RegistryTest, InjectedFaultsBecomeWin32Codes) {
  HKEY scratch = Create(HKEY_CURRENT_USER, kScratch);
  ASSERT_NE(scratch, nullptr);
  ASSERT_EQ(SetBytes(scratch, u"Value", REG_SZ, StringBytes(u"x")), ERROR_SUCCESS);
  HKEY child = Create(scratch, u"Child");
  ASSERT_NE(child, nullptr);
  RegCloseKey(child);

  const std::string data = StringBytes(u"new");
  // One call for each function that a fault can be set for, under the name it is set by. Each runs
  // eight times on the same keys, twice for each of the three faults and twice more after them, so
  // it must be able to succeed however often it ran before. RegCloseKey is tried on a predefined
  // root for that reason, as an opened handle closes only once.
  const struct {
    const char* site;
    std::function<LONG(HKEY*)> call;  // may return a handle to close
  } calls[] = {
      {"RegCreateKeyExW",
       [&](HKEY* made) {
         return RegCreateKeyExW(scratch, u"Made", 0, nullptr, 0, KEY_READ, nullptr, made, nullptr);
       }},
      {"RegOpenKeyExW",
       [&](HKEY* made) { return RegOpenKeyExW(scratch, u"Child", 0, KEY_READ, made); }},
      {"RegEnumKeyW",
       [&](HKEY*) {
         WCHAR name[16];
         return RegEnumKeyW(scratch, 0, name, 16);
       }},
      {"RegEnumKeyExW",
       [&](HKEY*) {
         WCHAR name[16];
         // The room in units on the way in and the name's length on the way out, so it is set
         // afresh for each call.
         DWORD length = 16;
         return RegEnumKeyExW(scratch, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
       }},
      {"RegQueryValueExW",
       [&](HKEY*) {
         DWORD size = 0;
         return RegQueryValueExW(scratch, u"Value", nullptr, nullptr, nullptr, &size);
       }},
      {"RegSetValueExW", [&](HKEY*) { return SetBytes(scratch, u"Set", REG_SZ, data); }},
      {"RegDeleteValueW",
       [&](HKEY*) {
         // Set anew before each delete, or the second run would find nothing to delete. SetBytes
         // goes through RegSetValueExW, which has faults of its own, and so does not use up the
         // one meant for the delete.
         SetBytes(scratch, u"Doomed", REG_SZ, data);
         return RegDeleteValueW(scratch, u"Doomed");
       }},
      {"SHDeleteKeyW",
       [&](HKEY*) {
         // Made again before each delete, like the value above; creating and closing go by other
         // names than SHDeleteKeyW and leave its fault waiting.
         RegCloseKey(Create(scratch, u"Doomed"));
         return static_cast<LONG>(SHDeleteKeyW(scratch, u"Doomed"));
       }},
      {"RegCloseKey", [&](HKEY*) { return RegCloseKey(HKEY_CURRENT_USER); }},
  };
  // How a fault turns into a result code: an HRESULT that wraps a Win32 code gives that code back,
  // another failure becomes ERROR_GEN_FAILURE, and a lack of memory becomes
  // ERROR_NOT_ENOUGH_MEMORY.
  const struct {
    const char* what;
    std::function<void(const char*)> arm;
    LONG result;
  } faults[] = {
      {"Win32 failure",
       [](const char* site) {
         standin::InjectFault(site, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
       },
       ERROR_ACCESS_DENIED},
      {"other failure", [](const char* site) { standin::InjectFault(site, E_FAIL); },
       ERROR_GEN_FAILURE},
      {"out of memory", [](const char* site) { standin::InjectOutOfMemory(site); },
       ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& call : calls) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(call.site) + ": " + fault.what);
      fault.arm(call.site);
      HKEY made = nullptr;
      EXPECT_EQ(call.call(&made), fault.result);
      EXPECT_EQ(made, nullptr);
      // The fault is spent: the next call goes through.
      EXPECT_EQ(call.call(&made), ERROR_SUCCESS);
      if (made) RegCloseKey(made);
    }
    // No registry call hands out an object: a "no interface" fault is spent
    // and the call runs as usual.
    SCOPED_TRACE(std::string(call.site) + ": no interface");
    standin::InjectNoInterface(call.site);
    HKEY made = nullptr;
    EXPECT_EQ(call.call(&made), ERROR_SUCCESS);
    if (made) RegCloseKey(made);
    made = nullptr;
    standin::InjectFault(call.site, E_FAIL);
    EXPECT_EQ(call.call(&made), ERROR_GEN_FAILURE) << "the ignored fault was not spent";
  }
  // A faulted call changed nothing.
  standin::InjectFault("RegCreateKeyExW", E_FAIL);
  HKEY made = nullptr;
  EXPECT_EQ(RegCreateKeyExW(scratch, u"Never", 0, nullptr, 0, KEY_READ, nullptr, &made, nullptr),
            ERROR_GEN_FAILURE);
  // No earlier call used the name Never, so a key found here could only come from the faulted
  // create; the value of that name below tests the faulted set in the same way.
  EXPECT_EQ(OpenResult(scratch, u"Never"), ERROR_FILE_NOT_FOUND);
  standin::InjectFault("RegSetValueExW", E_FAIL);
  EXPECT_EQ(SetBytes(scratch, u"Never", REG_SZ, data), ERROR_GEN_FAILURE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(scratch, u"Never", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

// Counts the statements that read a subkey list on the machine's connection.
int g_listReads = 0;
// For SQLITE_TRACE_STMT the last argument is the statement's text before its parameters are filled
// in, which is why "?1" can be matched. The text must stay in step with the store's list query, or
// its reads go uncounted.
int CountListReads(unsigned, void*, void*, void* sql) {
  if (std::strstr(static_cast<const char*>(sql), "FROM registry_keys WHERE parent = ?1 ORDER BY")) {
    ++g_listReads;
  }
  return 0;
}

TEST_F(RegistryTest, AScanReadsTheSubkeyListOnce) {
  HKEY scratch = Create(HKEY_CURRENT_USER, kScratch);
  ASSERT_NE(scratch, nullptr);
  for (int i = 0; i < 300; ++i) {
    HKEY key = Create(scratch, u"Entry" + standin::Utf8ToUtf16(std::to_string(i)), KEY_WRITE);
    ASSERT_NE(key, nullptr);
    RegCloseKey(key);
  }
  sqlite3* db = standin::MachineDatabase();
  // Counting starts only after the entries are made, so that it covers the scan and nothing else.
  g_listReads = 0;
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, CountListReads, nullptr);
  // The system's own scan: each name, then the entry opened and read.
  std::size_t seen = 0;
  WCHAR name[256];
  for (DWORD index = 0; RegEnumKeyW(scratch, index, name, 256) == ERROR_SUCCESS; ++index) {
    // The entry exists, so this opens it and writes nothing. A write here would change the
    // database, make the list stale and cost another read at the next index.
    HKEY entry = Create(scratch, name, KEY_READ);
    ASSERT_NE(entry, nullptr);
    DWORD size = 520;
    BYTE data[520];
    EXPECT_EQ(RegQueryValueExW(entry, u"GDFBinaryPath", nullptr, nullptr, data, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(entry);
    ++seen;
  }
  // A zero mask and no callback switch the trace off.
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  EXPECT_EQ(seen, 300u);
  // 300 names and the call past the end, 301 enumerations in all, are answered from the one read
  // at index 0.
  EXPECT_EQ(g_listReads, 1);
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

// Runs `body` in a forked process on its own connection; true when it
// exited with status 0.
pid_t Spawn(const std::string& folder, const std::function<bool()>& body) {
  // A gtest failure recorded in the child stays in the child's memory, so `body` has to report
  // through its return value, which becomes the exit status. The parent gets the pid at once and
  // waits later, in Succeeded, so that two children can run side by side.
  const pid_t child = fork();
  if (child == 0) {
    bool ok = false;
    // An exception must not leave this function in the child, or the child would go on through the
    // parent's test code.
    try {
      // A SQLite connection must not be carried across a fork, so the child turns to its own, on
      // the same folder, before it makes a registry call.
      standin::UseMachineFolder(folder);
      ok = body();
    } catch (...) {
    }
    // _exit and not exit: the child must not run the exit handlers and static destructors, or
    // flush the buffered output, that it inherited from the parent.
    _exit(ok ? 0 : 1);
  }
  return child;
}

// Waits for the child, so it can be asked only once for each. A failed fork, -1, is turned down
// first, since waitpid would take -1 to mean any child. A child ended by a signal counts as
// failed.
bool Succeeded(pid_t child) {
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(RegistryTest, EnumerationSeesChangesMadeMeanwhile) {
  HKEY scratch = Create(HKEY_CURRENT_USER, kScratch);
  ASSERT_NE(scratch, nullptr);
  for (const char16_t* name : {u"B", u"D"}) RegCloseKey(Create(scratch, name));
  WCHAR name[16];
  ASSERT_EQ(RegEnumKeyW(scratch, 0, name, 16), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"B");
  // Made by this process between two steps.
  RegCloseKey(Create(scratch, u"A"));
  // A has taken index 0 and moved B to 1, so this scan is given B twice: an index is answered from
  // the list as it is now, not as it was when the scan began.
  ASSERT_EQ(RegEnumKeyW(scratch, 1, name, 16), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"B");
  // Made by another process between two steps.
  EXPECT_TRUE(Succeeded(Spawn(machine_.folder(), [] {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Quorvane\\C");
    return key && RegCloseKey(key) == ERROR_SUCCESS;
  })));
  // The list is now A, B, C, D; the one read a step earlier, A, B, D, would give D here.
  ASSERT_EQ(RegEnumKeyW(scratch, 2, name, 16), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"C");
  ASSERT_EQ(RegEnumKeyW(scratch, 3, name, 16), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"D");
  EXPECT_EQ(RegEnumKeyW(scratch, 4, name, 16), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

// A scan opens each entry from the list it is stepping through; a key
// deleted or made between two steps is seen as the store has it.
TEST_F(RegistryTest, OpeningFromAListSeesChangesMadeMeanwhile) {
  HKEY scratch = Create(HKEY_CURRENT_USER, kScratch);
  ASSERT_NE(scratch, nullptr);
  for (const char16_t* name : {u"A", u"B"}) RegCloseKey(Create(scratch, name));
  WCHAR name[16];
  ASSERT_EQ(RegEnumKeyW(scratch, 0, name, 16), ERROR_SUCCESS);
  ASSERT_EQ(std::u16string(name), u"A");
  HKEY a = Create(scratch, u"a", KEY_READ);  // any case
  EXPECT_NE(a, nullptr);
  RegCloseKey(a);

  // Deleted by another process after the list was read.
  EXPECT_TRUE(Succeeded(Spawn(machine_.folder(), [] {
    return SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quorvane\\A") == ERROR_SUCCESS;
  })));
  // The list read above still names A, but it belongs to an older state of the database, so it
  // must not answer, and the store finds the key gone.
  EXPECT_EQ(OpenResult(scratch, u"A"), ERROR_FILE_NOT_FOUND);
  // Made by this process after the list was read.
  ASSERT_EQ(RegEnumKeyW(scratch, 0, name, 16), ERROR_SUCCESS);
  // The list is read again for this call; without A, B has moved up to index 0.
  ASSERT_EQ(std::u16string(name), u"B");
  RegCloseKey(Create(scratch, u"C"));
  EXPECT_EQ(OpenResult(scratch, u"C"), ERROR_SUCCESS);
  // A name in the list that is not the last one given.
  EXPECT_EQ(OpenResult(scratch, u"b"), ERROR_SUCCESS);
  EXPECT_EQ(OpenResult(scratch, u"Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

int g_singleValueReads = 0;
// Counts the statements that ask one key for one value, in the same way as CountListReads; the
// text matched here has to follow the store's query too.
int CountSingleValueReads(unsigned, void*, void*, void* sql) {
  if (std::strstr(static_cast<const char*>(sql), "FROM registry_values WHERE key = ?1 AND")) {
    ++g_singleValueReads;
  }
  return 0;
}

// What one RegQueryValueExW gave: its result, type, size and bytes.
struct ValueRead {
  LONG result = 0;
  DWORD type = 0;
  DWORD size = 0;
  std::string bytes;
  // Compares all four members, so two reads agree only if they also left the same part of the
  // buffer untouched.
  bool operator==(const ValueRead&) const = default;
};

ValueRead ReadValueOf(HKEY key, const WCHAR* name, DWORD offered) {
  ValueRead read;
  // Filled with a known byte, so that a read which writes more or less than another shows in the
  // comparison. With `offered` 0 the pointer is still not null, so the call sees a buffer without
  // room and not a question for the size alone.
  std::string buffer(offered, '\x5A');
  read.size = offered;
  read.result = RegQueryValueExW(key, name, nullptr, &read.type,
                                 reinterpret_cast<BYTE*>(buffer.data()), &read.size);
  read.bytes = buffer;  // the whole buffer: what was left untouched counts too
  return read;
}

// A scan asks every entry for the same value; whatever the store does to
// make that cheap, each answer is the one a lone read of that entry gives,
// and a change made mid-scan, here or by another process, is seen.
TEST_F(RegistryTest, AScanReadsEachEntrysValueAsALoneReadWould) {
  HKEY scratch = Create(HKEY_CURRENT_USER, kScratch);
  ASSERT_NE(scratch, nullptr);
  struct Entry {
    const char16_t* name;
    const char16_t* valueName;  // nullptr: no value
    DWORD type;
    std::string bytes;
  };
  // The rows differ in what a read of GDFBinaryPath meets: a value that fits, none, one too long,
  // other types, another spelling. The names are in enumeration order, so the scan's results line
  // up with the rows as long as nothing is deleted.
  const std::vector<Entry> entries = {
      {u"A", u"GDFBinaryPath", REG_SZ, StringBytes(u"C:\\Games\\A\\gdf.dll")},
      {u"B", nullptr, 0, ""},
      {u"C", u"GDFBinaryPath", REG_SZ, std::string(600, 'c')},       // over the buffer
      {u"D", u"GDFBinaryPath", REG_SZ, StringBytes(u"abc", false)},  // no terminator
      {u"E", u"GDFBinaryPath", REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
      {u"F", u"gdfbinarypath", REG_EXPAND_SZ, StringBytes(u"%ProgramFiles%")},
      {u"G", u"InstallDir", REG_SZ, StringBytes(u"C:\\Games\\G")},  // another name only
      {u"H", u"GDFBinaryPath", REG_BINARY, ""},                     // empty
  };
  for (const Entry& entry : entries) {
    HKEY key = Create(scratch, entry.name);
    ASSERT_NE(key, nullptr);
    if (entry.valueName) {
      ASSERT_EQ(SetBytes(key, entry.valueName, entry.type, entry.bytes), ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }
  // Reads one entry's value by the whole path from the user's root and not through `scratch`,
  // whose subkey list the scan uses, so that it can serve as the answer to compare with.
  auto lone = [&](const std::u16string& name, DWORD offered) {
    HKEY key = nullptr;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, (kScratch + (u"\\" + name)).c_str(), 0, KEY_READ, &key),
        ERROR_SUCCESS);
    ValueRead read = ReadValueOf(key, u"GDFBinaryPath", offered);
    RegCloseKey(key);
    return read;
  };
  // `between(index)` runs after the entry at `index` was read.
  auto scan = [&](DWORD offered, const std::function<void(DWORD)>& between) {
    std::vector<std::pair<std::u16string, ValueRead>> reads;
    WCHAR name[256];
    for (DWORD index = 0; RegEnumKeyW(scratch, index, name, 256) == ERROR_SUCCESS; ++index) {
      HKEY entry = Create(scratch, name, KEY_READ);
      EXPECT_NE(entry, nullptr);
      reads.emplace_back(name, ReadValueOf(entry, u"GDFBinaryPath", offered));
      RegCloseKey(entry);
      between(index);
    }
    return reads;
  };

  sqlite3* db = standin::MachineDatabase();
  // 520 bytes hold every GDFBinaryPath here but C's 600. 4 bytes hold only E's number and H's
  // empty value, and 0 bytes only H's, so the scan is also compared where the values do not fit.
  for (DWORD offered : {520u, 4u, 0u}) {
    SCOPED_TRACE(offered);
    g_singleValueReads = 0;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, CountSingleValueReads, nullptr);
    const auto reads = scan(offered, [](DWORD) {});
    // Off before the lone reads below, which would be counted too.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    // Entries past the first are answered without a query of their own.
    EXPECT_LE(g_singleValueReads, 1);
    ASSERT_EQ(reads.size(), entries.size());
    for (const auto& [name, read] : reads) {
      EXPECT_EQ(read, lone(name, offered)) << standin::Utf16ToUtf8(name);
    }
  }

  // Changed after B was read: C by this process through another handle, E
  // by another process, and H deleted.
  const auto reads = scan(520, [&](DWORD index) {
    // Index 1 is B, the second entry asked for the same value and so the one at which the image
    // across all subkeys is made. The changes come right after it and must make that image stale.
    if (index != 1) return;
    HKEY c = Create(scratch, u"C");
    SetBytes(c, u"GDFBinaryPath", REG_SZ, StringBytes(u"new C"));
    RegCloseKey(c);
    EXPECT_TRUE(Succeeded(Spawn(machine_.folder(), [] {
      HKEY e = Create(HKEY_CURRENT_USER, u"Software\\Quorvane\\E");
      return e && SetBytes(e, u"GDFBinaryPath", REG_SZ, StringBytes(u"new E")) == ERROR_SUCCESS &&
             RegCloseKey(e) == ERROR_SUCCESS &&
             SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quorvane\\H") == ERROR_SUCCESS;
    })));
  });
  // H, the last entry, was deleted before the scan came to it. That leaves seven reads, with C and
  // E still at positions 2 and 4.
  ASSERT_EQ(reads.size(), entries.size() - 1);
  // Five letters and a terminator make 6 * 2 = 12 bytes; the rest of the 520 is the filler from
  // ReadValueOf.
  EXPECT_EQ(reads[2].second.bytes.substr(0, 12), StringBytes(u"new C"));
  EXPECT_EQ(reads[4].second.bytes.substr(0, 12), StringBytes(u"new E"));
  // These lone reads come after the changes. A and B were scanned before them, but nothing touched
  // those two, so their results still have to match.
  for (const auto& [name, read] : reads) {
    EXPECT_EQ(read, lone(name, 520)) << standin::Utf16ToUtf8(name);
  }
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TwoProcessesAtOnceLoseNoWrite) {
  constexpr int kEntries = 60;
  // Both write entries of their own and values into one shared key.
  const long baseline = LiveRegistryHandleCount();
  // The count is taken before the forks: a child starts with a copy of this process's handle
  // table, and so with this count, and must be back at it when its loop is done.
  auto writer = [baseline](int process) {
    return [process, baseline] {
      for (int i = 0; i < kEntries; ++i) {
        // The process and the entry number make each name unique, as in "0_5" and "1_5", so a name
        // missing at the end is a lost write and not one overwritten by the other process.
        const std::u16string suffix =
            standin::Utf8ToUtf16(std::to_string(process) + "_" + std::to_string(i));
        HKEY entry = Create(HKEY_LOCAL_MACHINE, u"Software\\Race\\Entry" + suffix, KEY_WRITE);
        // Opened anew in each round, so that the processes also meet in creating or opening Race
        // itself, not only in writing to it.
        HKEY shared = Create(HKEY_LOCAL_MACHINE, u"Software\\Race", KEY_WRITE);
        if (!entry || !shared) return false;
        const std::u16string valueName = u"Value" + suffix;
        if (SetBytes(entry, u"GDFBinaryPath", REG_SZ, StringBytes(suffix)) != ERROR_SUCCESS ||
            SetBytes(shared, valueName.c_str(), REG_SZ, StringBytes(suffix)) != ERROR_SUCCESS) {
          return false;
        }
        if (RegCloseKey(entry) != ERROR_SUCCESS || RegCloseKey(shared) != ERROR_SUCCESS) {
          return false;
        }
      }
      return LiveRegistryHandleCount() == baseline;
    };
  };
  // Both are started before either is waited for, so that their writes can overlap.
  const pid_t first = Spawn(machine_.folder(), writer(0));
  const pid_t second = Spawn(machine_.folder(), writer(1));
  EXPECT_TRUE(Succeeded(first));
  EXPECT_TRUE(Succeeded(second));

  HKEY race = Create(HKEY_LOCAL_MACHINE, u"Software\\Race", KEY_READ);
  ASSERT_NE(race, nullptr);
  // 60 entries from each process, 120 in all. The values written into Race itself are not subkeys
  // and are read one by one below.
  EXPECT_EQ(Enumerate(race).size(), std::size_t{2 * kEntries});
  for (int process = 0; process < 2; ++process) {
    for (int i = 0; i < kEntries; ++i) {
      const std::u16string suffix =
          standin::Utf8ToUtf16(std::to_string(process) + "_" + std::to_string(i));
      const std::u16string valueName = u"Value" + suffix;
      // Room enough: the longest suffix, such as "1_59", takes (4 + 1) * 2 = 10 bytes.
      std::vector<BYTE> data(64);
      DWORD size = 64;
      ASSERT_EQ(RegQueryValueExW(race, valueName.c_str(), nullptr, nullptr, data.data(), &size),
                ERROR_SUCCESS)
          << standin::Utf16ToUtf8(valueName);
      EXPECT_EQ(std::string(data.begin(), data.begin() + size), StringBytes(suffix));
    }
  }
  EXPECT_EQ(RegCloseKey(race), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CallsAreTraced) {
  testing_support::TraceLog trace;
  HKEY key = Create(HKEY_CURRENT_USER, kScratch, KEY_READ);
  ASSERT_NE(key, nullptr);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"GDFBinaryPath", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  const auto creates = trace.Calls("RegCreateKeyExW");
  ASSERT_EQ(creates.size(), 1u);
  // 0x20019 is KEY_READ. The trace writes the path as a C string with doubled backslashes, and
  // this literal has to double each of them again.
  EXPECT_NE(creates[0].find("HKEY_CURRENT_USER, L\"Software\\\\Quorvane\", 0x20019"),
            std::string::npos)
      << creates[0];
  const auto queries = trace.Calls("RegQueryValueExW");
  ASSERT_EQ(queries.size(), 1u);
  // Here the key is an opened handle, shown in the form HandlePath builds: the root's name, then
  // the path it was opened by. It is not a quoted string, so its backslashes are single.
  EXPECT_NE(queries[0].find("HKEY_CURRENT_USER\\Software\\Quorvane, L\"GDFBinaryPath\""),
            std::string::npos)
      << queries[0];
  EXPECT_NE(queries[0].find("= 2 ERROR_FILE_NOT_FOUND"), std::string::npos) << queries[0];
  EXPECT_EQ(trace.Calls("RegCloseKey").size(), 1u);
}

}  // namespace
