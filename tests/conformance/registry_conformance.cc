// The registry as the system uses it: create-or-open, enumeration, value
// sizes and types, recursive deletion.  Every test works below a scratch key
// under HKEY_CURRENT_USER\Software\QuorvaneConformance and deletes it.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/conformance/conformance.h"
#include "tests/conformance/registry_cases.h"

namespace {

// Checks the Win32 registry calls against expected results, some written inline and some taken
// from the tables in registry_cases. A test gets a new key from OpenScratch, works relative to
// that handle and finishes in DropScratch, which removes the root that all tests share, so two
// tests must not run at once for the same user. The small helpers turn a call into a result code,
// handle or string that one ok() can compare. Within a test the blocks build on each other: later
// checks rely on the keys and values that earlier ones left behind.
constexpr const WCHAR* kScratchRoot = W("Software\\QuorvaneConformance");

using WideText = std::basic_string<WCHAR>;

// The result is relative to HKEY_CURRENT_USER. A null or empty rest adds no trailing backslash;
// ScratchPath(W("delete"), W("Keep")) gives Software\QuorvaneConformance\delete\Keep.
WideText ScratchPath(const WCHAR* test, const WCHAR* rest = nullptr) {
  WideText path = kScratchRoot;
  path += W("\\");
  path += test;
  if (rest && *rest) {
    path += W("\\");
    path += rest;
  }
  return path;
}

// A fresh, empty scratch key for one test, opened with all access.
HKEY OpenScratch(const WCHAR* test) {
  const WideText path = ScratchPath(test);
  // The result is ignored because there is normally nothing to delete. Leftovers of an interrupted
  // run must go, or the create below would open the old key and the disposition check would fail.
  SHDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  HKEY key = nullptr;
  // 0 is neither of the two dispositions, so a call that does not fill it in fails the check.
  DWORD disposition = 0;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition);
  ok(rc == ERROR_SUCCESS, "scratch key %s: got %ld\n", conformance::Narrow(path.c_str()).c_str(),
     static_cast<long>(rc));
  ok(disposition == REG_CREATED_NEW_KEY, "scratch key not new: %lu\n",
     static_cast<unsigned long>(disposition));
  // A null return tells the test to stop at once; it then has no handle to pass to DropScratch.
  return rc == ERROR_SUCCESS ? key : nullptr;
}

// Takes over the handle and closes it before deleting. The deletion starts at the shared root, not
// at the test's own key, so nothing of any test remains; a null key skips only the closing.
void DropScratch(HKEY key) {
  if (key) {
    LONG rc = RegCloseKey(key);
    ok(rc == ERROR_SUCCESS, "closing the scratch key: got %ld\n", static_cast<long>(rc));
  }
  DWORD rc = SHDeleteKeyW(HKEY_CURRENT_USER, kScratchRoot);
  ok(rc == ERROR_SUCCESS, "deleting the scratch root: got %lu\n", static_cast<unsigned long>(rc));
}

// Returns a handle the caller must close, or null on failure. The error code goes to result, which
// tests pass when the code itself is under test; an existing key is opened, not refused.
HKEY Create(HKEY parent, const WCHAR* path, REGSAM access, DWORD* disposition = nullptr,
            LONG* result = nullptr) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                            &key, disposition);
  if (result) *result = rc;
  return rc == ERROR_SUCCESS ? key : nullptr;
}

// Probes for a key without creating it. The handle is closed here, so callers can compare the code
// inside an ok() and have nothing to release.
LONG OpenResult(HKEY parent, const WCHAR* path) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(parent, path, 0, KEY_READ, &key);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc;
}

// Bytes of a UTF-16 string with its terminator.
DWORD StringBytes(const WCHAR* text) {
  DWORD units = 0;
  while (text[units]) ++units;
  // Registry sizes count bytes, not characters, and include the terminator: "ab" gives (2 + 1) * 2
  // = 6, the size registry_value_types expects after its overwrite.
  return (units + 1) * sizeof(WCHAR);
}

// Hands back the raw code without checking it, because some callers expect the write to fail, such
// as those with a deleted key or a KEY_READ handle.
LONG SetString(HKEY key, const WCHAR* name, const WCHAR* text, DWORD type = REG_SZ) {
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text), StringBytes(text));
}

// Asks for index 0, 1, 2 and so on until a call fails. Only ERROR_NO_MORE_ITEMS is a proper end;
// any other code is reported and the names found so far are returned. Subkeys must not change
// during the loop, since that would shift the indexes.
std::vector<std::string> EnumerateNames(HKEY key) {
  std::vector<std::string> names;
  // A key name has at most 255 characters, so 256 units hold any name with its terminator.
  WCHAR name[256];
  for (DWORD index = 0;; ++index) {
    LONG rc = RegEnumKeyW(key, index, name, 256);
    if (rc != ERROR_SUCCESS) {
      ok(rc == ERROR_NO_MORE_ITEMS, "index %lu: got %ld\n", static_cast<unsigned long>(index),
         static_cast<long>(rc));
      break;
    }
    names.push_back(conformance::Narrow(name));
  }
  return names;
}

// Keeps the order of the names, so that one string comparison covers both content and sequence. No
// names give an empty string.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

}  // namespace

// The path One\Two\Three made first has to stay in place: the empty path, the path forms and the
// missing-key check all work on it.
CONFORMANCE_TEST(registry_create_or_open) {
  HKEY scratch = OpenScratch(W("create"));
  if (!scratch) return;

  // A missing path is created with its parents; the second call opens it.
  DWORD disposition = 0;
  LONG rc = 0;
  HKEY deep = Create(scratch, W("One\\Two\\Three"), KEY_READ, &disposition, &rc);
  ok(rc == ERROR_SUCCESS, "create: got %ld\n", static_cast<long>(rc));
  ok(disposition == REG_CREATED_NEW_KEY, "create: disposition %lu\n",
     static_cast<unsigned long>(disposition));
  if (deep) RegCloseKey(deep);
  ok(OpenResult(scratch, W("One")) == ERROR_SUCCESS, "parent One missing\n");
  ok(OpenResult(scratch, W("One\\Two")) == ERROR_SUCCESS, "parent One\\Two missing\n");

  // Cleared so that a call which leaves the disposition alone shows 0 and not the answer of the
  // first call.
  disposition = 0;
  // Every part of the path differs in case from the one created, so opening it shows that key
  // names are matched without regard to case at each level.
  HKEY again = Create(scratch, W("one\\TWO\\three"), KEY_READ, &disposition, &rc);
  ok(rc == ERROR_SUCCESS, "open in other case: got %ld\n", static_cast<long>(rc));
  ok(disposition == REG_OPENED_EXISTING_KEY, "open in other case: disposition %lu\n",
     static_cast<unsigned long>(disposition));
  if (again) RegCloseKey(again);

  // Opening without creating fails for a missing key, leaves no handle and
  // creates nothing.
  HKEY missing = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(1));
  // The handle starts as 1, not null, so the null seen afterwards must have been written by the
  // failing call.
  rc = RegOpenKeyExW(scratch, W("One\\Missing"), 0, KEY_READ, &missing);
  ok(rc == ERROR_FILE_NOT_FOUND, "open of a missing key: got %ld\n", static_cast<long>(rc));
  ok(missing == nullptr, "open of a missing key: handle %p\n", static_cast<void*>(missing));
  ok(OpenResult(scratch, W("One\\Missing")) == ERROR_FILE_NOT_FOUND, "missing key was created\n");

  // An empty or absent path opens the key itself through a new handle.  (The
  // disposition is left open: Wine reports REG_CREATED_NEW_KEY for a key
  // that was there all along, the stand-in REG_OPENED_EXISTING_KEY.)
  HKEY self = Create(scratch, W(""), KEY_READ, &disposition, &rc);
  ok(rc == ERROR_SUCCESS && self && self != scratch, "empty path: got %ld, %p\n",
     static_cast<long>(rc), static_cast<void*>(self));
  if (self) {
    WCHAR name[16];
    // One is the only direct subkey of the scratch key at this point, so finding it at index 0
    // shows that the new handle refers to the same key.
    rc = RegEnumKeyW(self, 0, name, 16);
    ok(rc == ERROR_SUCCESS && conformance::SameText(name, W("One")), "empty path: got %ld\n",
       static_cast<long>(rc));
    RegCloseKey(self);
  }
  HKEY none = Create(scratch, nullptr, KEY_READ, &disposition, &rc);
  ok(rc == ERROR_SUCCESS && none && none != scratch, "null path: got %ld\n", static_cast<long>(rc));
  if (none) RegCloseKey(none);

  // Path forms, when opening what was created above...
  ok(OpenResult(scratch, W("One\\Two\\")) == ERROR_SUCCESS, "trailing backslash\n");
  ok(OpenResult(scratch, W("One\\\\Two")) == ERROR_SUCCESS, "doubled backslash\n");
  rc = OpenResult(scratch, W("\\One"));
  ok(rc == ERROR_BAD_PATHNAME, "leading backslash: got %ld\n", static_cast<long>(rc));

  // Reserved must be 0.
  HKEY key = nullptr;
  rc = RegCreateKeyExW(scratch, W("Other"), 1, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                       &key, nullptr);
  ok(rc == ERROR_INVALID_PARAMETER, "reserved 1: got %ld\n", static_cast<long>(rc));

  // ...and when creating, every row of the shared table, each below a key of
  // its own: what a row creates opens again and is the one subkey there, and
  // a row that fails makes nothing.
  std::size_t index = 0;
  for (const registry_cases::PathCase& row : registry_cases::kPaths) {
    // Takes the index before the next statement increments it, so the mark and the key's letter
    // belong to the same row.
    const conformance::Row marked("registry_cases::kPaths", index, row.wine);
    // Row 0 works below RowA, row 1 below RowB. At index 27 the character would be a backslash,
    // which separates path parts, so this naming serves at most 27 rows.
    const WideText parentName = W("Row") + WideText(1, static_cast<WCHAR>(W('A') + index++));
    HKEY parent = Create(scratch, parentName.c_str(), KEY_READ | KEY_WRITE);
    ok(parent != nullptr, "cannot make the row's key\n");
    if (!parent) continue;
    const WideText path = registry_cases::Path(row);
    // Cut to 24 units for the messages only; the calls and comparisons use the whole path.
    const std::string shown = conformance::Narrow(path.substr(0, 24).c_str());
    HKEY created = Create(parent, path.c_str(), KEY_READ, nullptr, &rc);
    ok(rc == row.result, "create [%s]: got %ld, expected %ld\n", shown.c_str(),
       static_cast<long>(rc), static_cast<long>(row.result));
    if (created) RegCloseKey(created);
    std::string made;
    if (row.result == ERROR_SUCCESS) {
      ok(OpenResult(parent, path.c_str()) == ERROR_SUCCESS, "open [%s] again\n", shown.c_str());
      // Enumeration lists direct subkeys only, so the expected name ends at the first backslash: a
      // path A\B should show A. Without a backslash, find returns npos and the whole path is kept.
      // For a failing row made stays empty, as the enumeration must be.
      made = conformance::Narrow(path.substr(0, path.find(W('\\'))).c_str());
    }
    const std::string there = Joined(EnumerateNames(parent));
    ok(there == made, "create [%s]: made [%s], expected [%s]\n", shown.c_str(),
       there.substr(0, 24).c_str(), made.substr(0, 24).c_str());
    RegCloseKey(parent);
  }

  // Closing: the predefined roots close without effect; a null handle fails.
  ok(RegCloseKey(HKEY_CURRENT_USER) == ERROR_SUCCESS, "closing HKEY_CURRENT_USER\n");
  ok(RegCloseKey(nullptr) == ERROR_INVALID_HANDLE, "closing NULL\n");

  DropScratch(scratch);
}

// Creates the table's names in the table's order, then compares the enumeration with a single
// joined string, so a missing, extra or misplaced subkey fails the same check.
CONFORMANCE_TEST(registry_enumeration_order) {
  HKEY scratch = OpenScratch(W("order"));
  if (!scratch) return;
  std::size_t index = 0;
  for (const WCHAR* name : registry_cases::kCreated) {
    const conformance::Row row("registry_cases::kCreated", index++, nullptr);
    HKEY key = Create(scratch, name, KEY_WRITE);
    ok(key != nullptr, "creating %s\n", conformance::Narrow(name).c_str());
    if (key) RegCloseKey(key);
  }
  const std::string order = Joined(EnumerateNames(scratch));
  ok(order == registry_cases::kEnumerated, "order %s\n", order.c_str());

  WCHAR name[256];
  index = 0;
  for (DWORD past : registry_cases::kPastTheEnd) {
    const conformance::Row row("registry_cases::kPastTheEnd", index++, nullptr);
    // An index past the end must give the same code however far past it lies, since EnumerateNames
    // depends on that code to stop.
    ok(RegEnumKeyW(scratch, past, name, 256) == ERROR_NO_MORE_ITEMS, "index %lu\n",
       static_cast<unsigned long>(past));
  }

  // RegEnumKeyExW reports the length without the terminator.
  DWORD length = 256;
  // Index 4 is tied to the table: ALPHA2 has to be the fifth name enumerated, so a change to
  // kCreated may move it. On input length is the capacity in characters, on output the length of
  // the name.
  LONG rc = RegEnumKeyExW(scratch, 4, name, &length, nullptr, nullptr, nullptr, nullptr);
  ok(rc == ERROR_SUCCESS && length == 6 && conformance::SameText(name, W("ALPHA2")),
     "RegEnumKeyExW: got %ld, %lu, %s\n", static_cast<long>(rc), static_cast<unsigned long>(length),
     conformance::Narrow(name).c_str());

  // A key without subkeys has nothing at index 0.
  HKEY leaf = Create(scratch, W("b"), KEY_READ);
  if (leaf) {
    rc = RegEnumKeyW(leaf, 0, name, 256);
    ok(rc == ERROR_NO_MORE_ITEMS, "empty key: got %ld\n", static_cast<long>(rc));
    RegCloseKey(leaf);
  }
  DropScratch(scratch);
}

CONFORMANCE_TEST(registry_more_data) {
  HKEY scratch = OpenScratch(W("sizes"));
  if (!scratch) return;
  // This is the only subkey in the scratch key, so index 0 below always means kSubkey.
  HKEY child = Create(scratch, registry_cases::kSubkey, KEY_READ);
  if (child) RegCloseKey(child);

  WCHAR name[16];
  LONG rc = ERROR_SUCCESS;
  std::size_t index = 0;
  for (const registry_cases::NameBufferCase& c : registry_cases::kNameBuffers) {
    const conformance::Row marked("registry_cases::kNameBuffers", index++, c.wine);
    // Refilled for each row, so that a refused call can be seen to have left the buffer alone and
    // no row benefits from the name an earlier one wrote.
    for (WCHAR& unit : name) unit = W('#');
    // The row's number is passed as the capacity of name, so no row may claim more than the 16
    // units it really has.
    rc = RegEnumKeyW(scratch, 0, name, c.units);
    ok(rc == c.result, "%lu units: got %ld\n", static_cast<unsigned long>(c.units),
       static_cast<long>(rc));
    // A row that succeeds must deliver the whole name; for a failing row only the first unit is
    // examined. The message passes a limit of 8 because an untouched buffer is all # and has no
    // terminator.
    ok(c.result == ERROR_SUCCESS ? conformance::SameText(name, registry_cases::kSubkey)
                                 : name[0] == W('#'),
       "%lu units: got [%s]\n", static_cast<unsigned long>(c.units),
       conformance::Narrow(name, 8).c_str());
  }

  DWORD length = 7;
  for (WCHAR& unit : name) unit = W('#');
  rc = RegEnumKeyExW(scratch, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
  ok(rc == ERROR_MORE_DATA, "RegEnumKeyExW 7 units: got %ld\n", static_cast<long>(rc));
  // The length must still be the 7 that went in. A caller cannot learn the needed size from this
  // failure, unlike with RegQueryValueExW below.
  ok(length == 7 && name[0] == W('#'), "RegEnumKeyExW 7 units: length %lu\n",
     static_cast<unsigned long>(length));

  // Value sizes: every buffer of the shared table.
  const std::string text = registry_cases::TextBytes(registry_cases::kValueText);
  const DWORD size = static_cast<DWORD>(text.size());
  ok(RegSetValueExW(scratch, registry_cases::kValueName, 0, REG_SZ,
                    reinterpret_cast<const BYTE*>(text.data()), size) == ERROR_SUCCESS,
     "set\n");
  // Must be larger than the stored value by at least one byte, because the check for copied data
  // also looks at data[size].
  BYTE data[600];
  DWORD type = 0;
  index = 0;
  for (const registry_cases::QueryCase& c : registry_cases::kQueries) {
    const conformance::Row marked("registry_cases::kQueries", index++, c.wine);
    std::memset(data, registry_cases::kFiller, sizeof data);
    type = 0xFFFF;
    // A row gives either an absolute size or a distance from the real one. With a value of 100
    // bytes, a fromSize row of -1 offers 99, while -1 could not be used without fromSize. The sum
    // is done in int so that negative distances work.
    DWORD offered = static_cast<DWORD>((c.fromSize ? static_cast<int>(size) : 0) + c.offered);
    // The same value is asked for here in lower case and further down as GDFBinaryPath, so both
    // spellings must find it.
    rc = RegQueryValueExW(scratch, W("gdfbinarypath"), nullptr, &type,
                          c.withBuffer ? data : nullptr, &offered);
    // Size and type are expected in every row, including those where the buffer is absent or too
    // small; this is how a caller learns how much to allocate.
    ok(rc == c.result && offered == size && type == REG_SZ, "%s: got %ld, size %lu, type %lu\n",
       c.what, static_cast<long>(rc), static_cast<unsigned long>(offered),
       static_cast<unsigned long>(type));
    if (c.copied) {
      // The byte just after the value must still be the filler, which shows that the call wrote no
      // more than size bytes.
      ok(std::memcmp(data, text.data(), size) == 0 && data[size] == registry_cases::kFiller,
         "%s: data differs\n", c.what);
    } else {
      ok(data[0] == registry_cases::kFiller, "%s: buffer written\n", c.what);
    }
  }

  // A missing value, which leaves type and size alone; a value asked for
  // with neither buffer nor size, or with a reserved argument.
  DWORD missing = 77;
  // 0xFFFF and 77 are markers that the call must leave as they are.
  type = 0xFFFF;
  rc = RegQueryValueExW(scratch, W("GameInstallPath"), nullptr, &type, data, &missing);
  ok(rc == ERROR_FILE_NOT_FOUND, "missing value: got %ld\n", static_cast<long>(rc));
  ok(type == 0xFFFF && missing == 77, "missing value: type %lu, size %lu\n",
     static_cast<unsigned long>(type), static_cast<unsigned long>(missing));
  DWORD reserved = 0;
  // The reserved value is 0, yet the call must fail: the pointer itself has to be null, whatever
  // it points to.
  rc = RegQueryValueExW(scratch, W("GDFBinaryPath"), &reserved, nullptr, nullptr, &missing);
  ok(rc == ERROR_INVALID_PARAMETER, "reserved argument: got %ld\n", static_cast<long>(rc));
  // With both pointers null the call only tells whether the value exists.
  rc = RegQueryValueExW(scratch, W("GDFBinaryPath"), nullptr, nullptr, nullptr, nullptr);
  ok(rc == ERROR_SUCCESS, "no buffer, no size: got %ld\n", static_cast<long>(rc));
  // Without a size the call has no capacity to respect, so it must refuse the buffer.
  rc = RegQueryValueExW(scratch, W("GDFBinaryPath"), nullptr, nullptr, data, nullptr);
  ok(rc == ERROR_INVALID_PARAMETER, "buffer without size: got %ld\n", static_cast<long>(rc));
  DropScratch(scratch);
}

CONFORMANCE_TEST(registry_value_types) {
  HKEY scratch = OpenScratch(W("types"));
  if (!scratch) return;
  BYTE data[64];
  DWORD type = 0;
  DWORD size = 0;

  // Every value of the shared table, stored and then read back: binary data
  // of no bytes, and the default value set under NULL and read under "",
  // among them.
  const std::vector<registry_cases::StoredValue>& values = registry_cases::StoredValues();
  for (const registry_cases::StoredValue& value : values) {
    const std::string passed = registry_cases::Passed(value);
    // The length comes from value.bytes, not from passed, so passed must hold at least that many
    // bytes.
    LONG rc = RegSetValueExW(scratch, value.name, 0, value.type,
                             reinterpret_cast<const BYTE*>(passed.data()),
                             static_cast<DWORD>(value.bytes.size()));
    ok(rc == ERROR_SUCCESS, "set [%s]: got %ld\n", conformance::Narrow(value.name).c_str(),
       static_cast<long>(rc));
  }
  std::size_t index = 0;
  // Reading starts only after all values are written, so a value that replaced another one would
  // be noticed here.
  for (const registry_cases::StoredValue& value : values) {
    const conformance::Row marked("registry_cases::StoredValues", index++, value.wine);
    const std::string shown = value.name ? conformance::Narrow(value.name) : "(default)";
    std::memset(data, registry_cases::kFiller, sizeof data);
    type = 0;
    size = sizeof data;
    LONG rc =
        RegQueryValueExW(scratch, value.name ? value.name : W(""), nullptr, &type, data, &size);
    ok(rc == ERROR_SUCCESS && type == value.type && size == value.bytes.size(),
       "[%s]: got %ld, type %lu, size %lu\n", shown.c_str(), static_cast<long>(rc),
       static_cast<unsigned long>(type), static_cast<unsigned long>(size));
    // The expected buffer content is a field apart from the stored bytes, and its own length
    // decides how far the comparison goes. It may not exceed the 64 bytes of data.
    ok(std::memcmp(data, value.read.data(), value.read.size()) == 0, "[%s]: read differs\n",
       shown.c_str());
  }

  // Written again under another case and type: one value, the new type.
  ok(SetString(scratch, W("count"), W("ab")) == ERROR_SUCCESS, "overwrite\n");
  // size is the capacity on input and the stored length on output, so it has to be reset before
  // each query.
  size = sizeof data;
  LONG rc = RegQueryValueExW(scratch, W("Count"), nullptr, &type, data, &size);
  ok(rc == ERROR_SUCCESS && type == REG_SZ && size == 6, "overwritten: type %lu, size %lu\n",
     static_cast<unsigned long>(type), static_cast<unsigned long>(size));

  // A string value without a terminator read into a buffer of exactly its
  // size gets nothing behind it.
  std::memset(data, 0x5A, sizeof data);
  // Offers exactly the 3 * 2 = 6 bytes of "abc", although the array is larger; that lets the check
  // below inspect byte 6, the first one not offered.
  size = 3 * sizeof(WCHAR);
  rc = RegQueryValueExW(scratch, W("Short"), nullptr, &type, data, &size);
  ok(rc == ERROR_SUCCESS && size == 6 && std::memcmp(data, W("abc"), 6) == 0,
     "unterminated, exact buffer: got %ld, size %lu\n", static_cast<long>(rc),
     static_cast<unsigned long>(size));
  ok(data[6] == 0x5A, "unterminated, exact buffer: wrote past the data\n");

  // No data with a size is a bad pointer; no data without one an empty value.
  rc = RegSetValueExW(scratch, W("Null"), 0, REG_BINARY, nullptr, 4);
  ok(rc == ERROR_NOACCESS, "no data, 4 bytes: got %ld\n", static_cast<long>(rc));
  rc = RegSetValueExW(scratch, W("Null"), 0, REG_BINARY, nullptr, 0);
  size = sizeof data;
  // Kept apart from rc so that the check below can report the write and the read separately.
  LONG nullQuery = RegQueryValueExW(scratch, W("Null"), nullptr, nullptr, data, &size);
  ok(rc == ERROR_SUCCESS && nullQuery == ERROR_SUCCESS && size == 0,
     "no data, no bytes: %ld %ld size %lu\n", static_cast<long>(rc), static_cast<long>(nullQuery),
     static_cast<unsigned long>(size));

  // Deleting a value, and one that is not there.
  ok(RegDeleteValueW(scratch, W("SHORT")) == ERROR_SUCCESS, "delete value\n");
  size = sizeof data;
  // The value was deleted as SHORT and is looked up as Short, so deletion has to ignore case too.
  rc = RegQueryValueExW(scratch, W("Short"), nullptr, &type, data, &size);
  ok(rc == ERROR_FILE_NOT_FOUND, "deleted value: got %ld\n", static_cast<long>(rc));
  rc = RegDeleteValueW(scratch, W("Short"));
  ok(rc == ERROR_FILE_NOT_FOUND, "delete missing value: got %ld\n", static_cast<long>(rc));
  DropScratch(scratch);
}

// The steps run in sequence on one tree: Game goes first, then Keep, and last the content of the
// scratch key itself. Moving a step changes what the later ones find.
CONFORMANCE_TEST(registry_recursive_delete) {
  HKEY scratch = OpenScratch(W("delete"));
  if (!scratch) return;
  const WCHAR* paths[] = {W("Game\\A\\Deep\\Deeper"), W("Game\\B"), W("Keep")};
  for (const WCHAR* path : paths) {
    HKEY key = Create(scratch, path, KEY_ALL_ACCESS);
    if (key) {
      // Gives each of these keys a value, so the deletion also has to cope with keys that hold
      // data.
      SetString(key, W("GDFBinaryPath"), W("C:\\x.dll"));
      RegCloseKey(key);
    }
  }
  DWORD rc = SHDeleteKeyW(scratch, W("game"));
  ok(rc == ERROR_SUCCESS, "delete: got %lu\n", static_cast<unsigned long>(rc));
  ok(OpenResult(scratch, W("Game")) == ERROR_FILE_NOT_FOUND, "Game still there\n");
  ok(OpenResult(scratch, W("Game\\A\\Deep")) == ERROR_FILE_NOT_FOUND, "subkey still there\n");
  ok(OpenResult(scratch, W("Keep")) == ERROR_SUCCESS, "sibling gone\n");
  const std::string left = Joined(EnumerateNames(scratch));
  ok(left == "Keep", "left %s\n", left.c_str());

  // Deleting an absent key is an error, not a success. OpenScratch regularly meets this result and
  // ignores it.
  rc = SHDeleteKeyW(scratch, W("Game"));
  ok(rc == ERROR_FILE_NOT_FOUND, "delete again: got %lu\n", static_cast<unsigned long>(rc));

  // Through the full path from the root.
  const WideText keep = ScratchPath(W("delete"), W("Keep"));
  rc = SHDeleteKeyW(HKEY_CURRENT_USER, keep.c_str());
  ok(rc == ERROR_SUCCESS, "delete by full path: got %lu\n", static_cast<unsigned long>(rc));
  // The deletion went through HKEY_CURRENT_USER, but must be visible through the scratch handle
  // opened earlier.
  ok(OpenResult(scratch, W("Keep")) == ERROR_FILE_NOT_FOUND, "Keep still there\n");

  // A path with a leading backslash is refused.
  rc = SHDeleteKeyW(scratch, W("\\Keep"));
  // Keep is already gone, yet the code is not ERROR_FILE_NOT_FOUND: the form of the path is judged
  // before the key is looked for.
  ok(rc == ERROR_BAD_PATHNAME, "leading backslash: got %lu\n", static_cast<unsigned long>(rc));

  // Without a path, the key stays and loses its subkeys and values.
  HKEY inner = Create(scratch, W("Inner\\Deeper"), KEY_ALL_ACCESS);
  if (inner) RegCloseKey(inner);
  SetString(scratch, W("Own"), W("value"));
  rc = SHDeleteKeyW(scratch, nullptr);
  ok(rc == ERROR_SUCCESS, "no path: got %lu\n", static_cast<unsigned long>(rc));
  ok(EnumerateNames(scratch).empty(), "no path: subkeys left\n");
  DWORD size = 0;
  LONG own = RegQueryValueExW(scratch, W("Own"), nullptr, nullptr, nullptr, &size);
  ok(own == ERROR_FILE_NOT_FOUND, "no path: value left (%ld)\n", static_cast<long>(own));
  // Opened by its full path, because the scratch handle would stay open even if its key had been
  // deleted.
  ok(OpenResult(HKEY_CURRENT_USER, ScratchPath(W("delete")).c_str()) == ERROR_SUCCESS,
     "no path: the key itself went\n");
  DropScratch(scratch);
}

// Holds a handle open while its key is deleted through the parent. Query, write, enumeration and
// creation must then fail with ERROR_KEY_DELETED, and only closing still succeeds.
CONFORMANCE_TEST(registry_deleted_key_handle) {
  HKEY scratch = OpenScratch(W("deleted"));
  if (!scratch) return;
  HKEY doomed = Create(scratch, W("Doomed"), KEY_ALL_ACCESS);
  if (!doomed) {
    // The scratch key exists by now, so this early exit has to clean up, unlike the one after a
    // failed OpenScratch.
    DropScratch(scratch);
    return;
  }
  SetString(doomed, W("Value"), W("x"));
  ok(SHDeleteKeyW(scratch, W("Doomed")) == ERROR_SUCCESS, "delete\n");

  BYTE data[16];
  DWORD size = sizeof data;
  LONG rc = RegQueryValueExW(doomed, W("Value"), nullptr, nullptr, data, &size);
  ok(rc == ERROR_KEY_DELETED, "query: got %ld\n", static_cast<long>(rc));
  // Writing must not bring the deleted key back.
  rc = SetString(doomed, W("Value"), W("y"));
  ok(rc == ERROR_KEY_DELETED, "set: got %ld\n", static_cast<long>(rc));
  WCHAR name[16];
  rc = RegEnumKeyW(doomed, 0, name, 16);
  ok(rc == ERROR_KEY_DELETED, "enumerate: got %ld\n", static_cast<long>(rc));
  HKEY child = Create(doomed, W("Child"), KEY_READ, nullptr, &rc);
  ok(rc == ERROR_KEY_DELETED, "create below: got %ld\n", static_cast<long>(rc));
  if (child) RegCloseKey(child);

  // The handle outlives its key and still has to be closed.
  ok(RegCloseKey(doomed) == ERROR_SUCCESS, "close\n");
  DropScratch(scratch);
}

// Both handles refer to the same key, which the first call creates and the second opens. They
// differ only in the access asked for, so different results come from the handle and not from the
// key.
CONFORMANCE_TEST(registry_handle_access) {
  HKEY scratch = OpenScratch(W("access"));
  if (!scratch) return;
  HKEY reader = Create(scratch, W("Entry"), KEY_READ);
  HKEY writer = Create(scratch, W("Entry"), KEY_WRITE);
  if (reader && writer) {
    LONG rc = SetString(reader, W("GDFBinaryPath"), W("C:\\x.dll"));
    ok(rc == ERROR_ACCESS_DENIED, "set through KEY_READ: got %ld\n", static_cast<long>(rc));
    // This write supplies the value used below, so the refusals that follow cannot be due to a
    // missing value.
    rc = SetString(writer, W("GDFBinaryPath"), W("C:\\x.dll"));
    ok(rc == ERROR_SUCCESS, "set through KEY_WRITE: got %ld\n", static_cast<long>(rc));
    DWORD size = 0;
    rc = RegQueryValueExW(writer, W("GDFBinaryPath"), nullptr, nullptr, nullptr, &size);
    // KEY_WRITE does not include the right to query values; reading and writing through one handle
    // needs both masks.
    ok(rc == ERROR_ACCESS_DENIED, "query through KEY_WRITE: got %ld\n", static_cast<long>(rc));
    rc = RegQueryValueExW(reader, W("GDFBinaryPath"), nullptr, nullptr, nullptr, &size);
    // "C:\x.dll" has 8 characters, so the expected size is (8 + 1) * 2 = 18 bytes.
    ok(rc == ERROR_SUCCESS && size == StringBytes(W("C:\\x.dll")), "query through KEY_READ: %ld\n",
       static_cast<long>(rc));
    WCHAR name[16];
    rc = RegEnumKeyW(writer, 0, name, 16);
    // Listing subkeys is a read right as well, and the refusal comes before the question of
    // whether there are any.
    ok(rc == ERROR_ACCESS_DENIED, "enumerate through KEY_WRITE: got %ld\n", static_cast<long>(rc));
    rc = RegDeleteValueW(reader, W("GDFBinaryPath"));
    ok(rc == ERROR_ACCESS_DENIED, "delete value through KEY_READ: got %ld\n",
       static_cast<long>(rc));
    // Creating below a handle does not depend on the handle's access.
    HKEY child = Create(reader, W("Child"), KEY_READ, nullptr, &rc);
    ok(rc == ERROR_SUCCESS, "create below KEY_READ: got %ld\n", static_cast<long>(rc));
    if (child) RegCloseKey(child);
  }
  // Closed one by one outside the block, since one handle may exist when the other could not be
  // opened.
  if (reader) RegCloseKey(reader);
  if (writer) RegCloseKey(writer);
  DropScratch(scratch);
}
