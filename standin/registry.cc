// The registry API over the machine's registry store.
//
// A handle is an object that holds the key's id, the access it was opened
// with and the list of subkey names that enumeration steps through.  The
// predefined roots are handles of their own that are never closed.
//
// Faults (fault_site.h), at RegCreateKeyExW, RegOpenKeyExW, RegEnumKeyW,
// RegEnumKeyExW, RegQueryValueExW, RegSetValueExW, RegDeleteValueW,
// RegCloseKey and SHDeleteKeyW: kFail returns the code inside an armed
// 0x8007xxxx result, else ERROR_GEN_FAILURE; kOutOfMemory returns
// ERROR_NOT_ENOUGH_MEMORY.  The call changes nothing, hands out no handle and
// closes none.  kNoInterface is spent without effect.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32.h"
#include "standin/fault_site.h"
#include "standin/machine.h"
#include "standin/registry_store.h"
#include "standin/test_controls.h"
#include "standin/trace.h"
#include "standin/unicode.h"

namespace standin {
namespace {

// Standard and generic rights as a key's access mask holds them.
constexpr DWORD kDelete = 0x00010000;
constexpr DWORD kWriteDac = 0x00040000;
constexpr DWORD kWriteOwner = 0x00080000;
constexpr DWORD kMaximumAllowed = 0x02000000;
constexpr DWORD kGenericAll = 0x10000000;
constexpr DWORD kGenericExecute = 0x20000000;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kGenericRead = 0x80000000;

// Rights that change the key or what it holds.
constexpr DWORD kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;

// Windows refuses a key name longer than this many units.
constexpr std::size_t kMaxKeyNameUnits = 255;

const char* const kRootNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                                  "HKEY_CLASSES_ROOT", "HKEY_USERS"};

// What the subkey list of a handle was read from: a later change to the
// database, by this connection or another process, makes it stale.
using Snapshot = DatabaseVersion;

struct KeyHandle;
using HandlePointer = std::shared_ptr<KeyHandle>;

// One value name read from every subkey of a key at once: a scan that asks
// each subkey for the same value then costs one query, not one per subkey.
struct SubkeyValueImage {
  std::u16string name;  // as first asked
  Snapshot snapshot;    // of the subkey list it was read with
  SubkeyValueTable values;
};

struct KeyHandle {
  RegistryRoot root;
  RegistryKeyId id;
  DWORD access;
  // For the trace, "HKEY_CURRENT_USER\Software\...": the parent's path and
  // the path from there, joined only when the trace asks.
  HandlePointer parent;
  std::u16string relativePath;
  const char* rootName = nullptr;  // for a predefined root
  // Opened by a name of the parent's subkey list while that list was
  // current: the list's snapshot then.
  std::optional<Snapshot> openedFromList;

  std::mutex enumeration;  // guards the members below
  bool listed = false;
  Snapshot snapshot;
  std::vector<RegistrySubkey> subkeys;  // in enumeration order
  std::size_t lastListed = 0;           // the index enumeration gave last
  // Positions in `subkeys` by folded name, made when a name is first looked up.
  std::vector<std::uint32_t> byFolded;
  // Value names asked of subkeys opened from the list, and the subkey they
  // were last asked of; the second subkey asked for the same name makes the
  // image.
  std::u16string lastAskedName;
  RegistryKeyId lastAskedBy = 0;
  std::optional<SubkeyValueImage> image;
};

std::string HandlePath(const KeyHandle& handle) {
  if (handle.rootName) return handle.rootName;
  std::string path = handle.parent ? HandlePath(*handle.parent) : std::string();
  if (!handle.relativePath.empty()) path += "\\" + Utf16ToUtf8(handle.relativePath);
  return path;
}

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<HKEY, HandlePointer> open;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // lives to the very end
  return *table;
}

std::optional<RegistryRoot> PredefinedRoot(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return RegistryRoot::kLocalMachine;
  if (key == HKEY_CURRENT_USER) return RegistryRoot::kCurrentUser;
  if (key == HKEY_CLASSES_ROOT) return RegistryRoot::kClassesRoot;
  if (key == HKEY_USERS) return RegistryRoot::kUsers;
  return std::nullopt;
}

// The handle behind `key`: an open handle, or the predefined root's own;
// null for anything else.
HandlePointer Resolve(HKEY key) {
  if (std::optional<RegistryRoot> root = PredefinedRoot(key)) {
    static std::array<HandlePointer, 4>* roots = [] {
      auto* made = new std::array<HandlePointer, 4>;  // lives to the very end
      for (int i = 0; i < 4; ++i) {
        const auto which = static_cast<RegistryRoot>(i);
        auto handle = std::make_shared<KeyHandle>();
        handle->root = which;
        handle->id = RegistryStore(nullptr).RootKey(which);
        handle->access = KEY_ALL_ACCESS;
        handle->rootName = kRootNames[i];
        (*made)[static_cast<std::size_t>(i)] = std::move(handle);
      }
      return made;
    }();
    return (*roots)[static_cast<std::size_t>(*root)];
  }
  if (!key) return nullptr;
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.open.find(key);
  return found == table.open.end() ? nullptr : found->second;
}

HKEY AddHandle(HandlePointer handle) {
  HKEY key = reinterpret_cast<HKEY>(handle.get());
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.open.emplace(key, std::move(handle));
  return key;
}

bool RemoveHandle(HKEY key) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.open.erase(key) > 0;
}

// The machine-wide roots are writable only by an elevated process; the
// user's own hive always is.
bool MayWrite(RegistryRoot root) {
  return root == RegistryRoot::kCurrentUser || ReadSettings().elevated;
}

// Generic rights mapped onto the key's own.  MAXIMUM_ALLOWED grants what the
// process may have on that root.
DWORD MapAccess(DWORD access, RegistryRoot root) {
  DWORD mapped = access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll |
                            kMaximumAllowed | KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  if (access & kGenericRead) mapped |= KEY_READ;
  if (access & kGenericWrite) mapped |= KEY_WRITE;
  if (access & kGenericExecute) mapped |= KEY_EXECUTE;
  if (access & kGenericAll) mapped |= KEY_ALL_ACCESS;
  if (access & kMaximumAllowed) mapped |= MayWrite(root) ? KEY_ALL_ACCESS : KEY_READ;
  return mapped;
}

// A subkey path as the registry takes it: no leading backslash, runs of
// backslashes taken as one, a trailing one ignored.
LONG NormalisePath(LPCWSTR subKey, std::u16string* path) {
  path->clear();
  const std::u16string_view text = WideView(subKey);
  if (!text.empty() && text[0] == u'\\') return ERROR_BAD_PATHNAME;
  // A single name, the usual case, is the path as it stands.
  if (text.size() <= kMaxKeyNameUnits && text.find(u'\\') == std::u16string_view::npos) {
    path->assign(text);
    return ERROR_SUCCESS;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\\', start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) {
      if (end - start > kMaxKeyNameUnits) return ERROR_INVALID_PARAMETER;
      if (!path->empty()) *path += u'\\';
      path->append(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// WOW64's registry redirector.  The machine is 64-bit Windows; a path from
// HKEY_LOCAL_MACHINE into SOFTWARE is taken to SOFTWARE\Wow6432Node, the
// 32-bit view, for a tool running as a 32-bit process unless
// KEY_WOW64_64KEY asks for the 64-bit view, and for a 64-bit one that asks
// for the 32-bit view with KEY_WOW64_32KEY.  The subkeys Windows shares
// between the two views (Classes and a list of Microsoft's own keys) are
// not modelled; the GameUX keys are not among them.
void RedirectForWow64(const KeyHandle& parent, REGSAM access, std::u16string* path) {
  if (!parent.rootName || parent.root != RegistryRoot::kLocalMachine) return;
  const bool view32 = (access & KEY_WOW64_64KEY) ? false
                      : (access & KEY_WOW64_32KEY) ? true
                                                   : ReadSettings().wow64;
  if (!view32) return;
  constexpr std::u16string_view kSoftware = u"SOFTWARE";
  constexpr std::u16string_view kNode = u"Wow6432Node";
  const std::u16string_view text = *path;
  const std::size_t end = std::min(text.find(u'\\'), text.size());
  if (end != kSoftware.size() || !EqualsIgnoreCase(text.substr(0, end), kSoftware)) return;
  const std::u16string_view rest = end < text.size() ? text.substr(end + 1) : std::u16string_view();
  const std::size_t restEnd = std::min(rest.find(u'\\'), rest.size());
  if (restEnd == kNode.size() && EqualsIgnoreCase(rest.substr(0, restEnd), kNode)) return;
  path->insert(end, std::u16string(u"\\") + std::u16string(kNode));
}

// A unit's lower-case form, the inverse of FoldCase.  No unit outside
// ASCII folds to an ASCII capital whose ASCII small letter does not, so
// ASCII needs no table.
char16_t LowerCase(char16_t unit) {
  if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
  static const std::vector<char16_t>* table = [] {
    auto* lower = new std::vector<char16_t>(0x10000);  // lives to the very end
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
      (*lower)[unit] = static_cast<char16_t>(unit);
    }
    for (std::uint32_t unit = 0xFFFF; unit > 0; --unit) {
      const char16_t capital = FoldCase(static_cast<char16_t>(unit));
      if (capital != unit) (*lower)[capital] = static_cast<char16_t>(unit);
    }
    return lower;
  }();
  return (*table)[unit];
}

// Subkeys enumerate in the order Windows programs see under Wine, the
// reference here: names compared unit by unit in lower case, a name before
// a longer one that begins with it.  The store lists them by folded name,
// which for most names (GUIDs among them) is that order already.
bool LowerCaseBefore(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t x = LowerCase(a[i]);
    const char16_t y = LowerCase(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void SortForEnumeration(std::vector<RegistrySubkey>* subkeys) {
  if (std::is_sorted(subkeys->begin(), subkeys->end(),
                     [](const RegistrySubkey& a, const RegistrySubkey& b) {
                       return LowerCaseBefore(a.name, b.name);
                     })) {
    return;
  }
  std::vector<std::u16string> lower(subkeys->size());
  for (std::size_t i = 0; i < subkeys->size(); ++i) {
    const std::u16string& name = (*subkeys)[i].name;
    lower[i].resize(name.size());
    std::transform(name.begin(), name.end(), lower[i].begin(), LowerCase);
  }
  std::vector<std::uint32_t> order(subkeys->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return lower[a] < lower[b]; });
  std::vector<RegistrySubkey> sorted;
  sorted.reserve(subkeys->size());
  for (std::uint32_t i : order) sorted.push_back(std::move((*subkeys)[i]));
  *subkeys = std::move(sorted);
}

// Orders names as the store matches them: unit by unit after folding.
bool FoldedBefore(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t x = FoldCase(a[i]);
    const char16_t y = FoldCase(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

Snapshot TakeSnapshot(sqlite3* db) { return RegistryStore(db).Version(); }

// The subkey name at `index`.  The list is read at index 0 and whenever
// the database changed since it was read, so a scan reads it once.
LONG SubkeyAt(KeyHandle& handle, DWORD index, std::u16string* name) {
  if (!(handle.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  sqlite3* db = MachineDatabase();
  RegistryStore store(db);
  std::lock_guard<std::mutex> lock(handle.enumeration);
  const Snapshot now = TakeSnapshot(db);
  if (index == 0 || !handle.listed || !handle.snapshot.Current(now)) {
    handle.listed = false;
    handle.byFolded.clear();
    if (!store.KeyExists(handle.id)) return ERROR_KEY_DELETED;
    handle.subkeys = store.Subkeys(handle.id);
    SortForEnumeration(&handle.subkeys);
    handle.snapshot = now;
    handle.listed = true;
  }
  if (index >= handle.subkeys.size()) return ERROR_NO_MORE_ITEMS;
  handle.lastListed = index;
  *name = handle.subkeys[index].name;
  return ERROR_SUCCESS;
}

// Names as the registry compares them; most arrive spelt as stored.
bool SameName(std::u16string_view a, std::u16string_view b) {
  return a == b || EqualsIgnoreCase(a, b);
}

// The id of the subkey `name` of `handle` taken from its subkey list, when
// that list is of the database as it is now (*listSnapshot then tells which
// list).  A scan opens the name it was just given; other names are looked up
// by folded name.
std::optional<RegistryKeyId> ListedSubkey(sqlite3* db, KeyHandle& handle,
                                          std::u16string_view name, Snapshot* listSnapshot) {
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return std::nullopt;
  std::lock_guard<std::mutex> lock(handle.enumeration);
  if (!handle.listed || !handle.snapshot.Current(TakeSnapshot(db))) return std::nullopt;
  const std::vector<RegistrySubkey>& subkeys = handle.subkeys;
  if (handle.lastListed < subkeys.size() && SameName(subkeys[handle.lastListed].name, name)) {
    *listSnapshot = handle.snapshot;
    return subkeys[handle.lastListed].id;
  }
  if (handle.byFolded.size() != subkeys.size()) {
    handle.byFolded.resize(subkeys.size());
    for (std::size_t i = 0; i < subkeys.size(); ++i) {
      handle.byFolded[i] = static_cast<std::uint32_t>(i);
    }
    std::sort(handle.byFolded.begin(), handle.byFolded.end(),
              [&](std::uint32_t a, std::uint32_t b) {
                return FoldedBefore(subkeys[a].name, subkeys[b].name);
              });
  }
  auto found = std::lower_bound(
      handle.byFolded.begin(), handle.byFolded.end(), name,
      [&](std::uint32_t at, std::u16string_view wanted) {
        return FoldedBefore(subkeys[at].name, wanted);
      });
  if (found != handle.byFolded.end() && SameName(subkeys[*found].name, name)) {
    *listSnapshot = handle.snapshot;
    return subkeys[*found].id;
  }
  // Not listed: the store decides (and tells a missing key from a failure).
  return std::nullopt;
}

enum class ImageAnswer { kCannotTell, kFound, kMissing };

// Reads the value `name` of `handle` from its parent's image of that value
// across all its subkeys, making the image when a second subkey of the list
// is asked for the same name.  The image answers only while the database is
// as it was when the parent's list, and the handle from it, were made.
ImageAnswer ReadFromParentImage(sqlite3* db, const KeyHandle& handle, std::u16string_view name,
                                std::uint32_t* type, BYTE* buffer, std::size_t capacity,
                                std::size_t* size) {
  if (!handle.openedFromList || !handle.parent) return ImageAnswer::kCannotTell;
  KeyHandle& parent = *handle.parent;
  std::lock_guard<std::mutex> lock(parent.enumeration);
  const Snapshot now = TakeSnapshot(db);
  if (!parent.listed || !parent.snapshot.Current(now) || !handle.openedFromList->Current(now)) {
    return ImageAnswer::kCannotTell;
  }
  if (!parent.image || !parent.image->snapshot.Current(now) ||
      !SameName(parent.image->name, name)) {
    parent.image.reset();
    if (!SameName(parent.lastAskedName, name) || parent.lastAskedBy == handle.id) {
      parent.lastAskedName = name;
      parent.lastAskedBy = handle.id;
      return ImageAnswer::kCannotTell;
    }
    auto values = RegistryStore(db).SubkeyValues(parent.id, name);
    if (!values) return ImageAnswer::kCannotTell;
    parent.image = SubkeyValueImage{std::u16string(name), now, std::move(*values)};
  }
  const SubkeyValueTable& values = parent.image->values;
  const SubkeyValueTable::Entry* value = values.Find(handle.id);
  if (!value) return ImageAnswer::kMissing;
  *type = value->type;
  *size = value->size;
  if (buffer && *size <= capacity) std::memcpy(buffer, values.bytes.data() + value->offset, *size);
  return ImageAnswer::kFound;
}

std::string ResultText(LONG result) {
  struct Named {
    LONG code;
    const char* name;
  };
  static const Named kNames[] = {
      {ERROR_SUCCESS, "ERROR_SUCCESS"},
      {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
      {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED"},
      {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE"},
      {ERROR_OUTOFMEMORY, "ERROR_OUTOFMEMORY"},
      {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY"},
      {ERROR_GEN_FAILURE, "ERROR_GEN_FAILURE"},
      {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER"},
      {ERROR_BAD_PATHNAME, "ERROR_BAD_PATHNAME"},
      {ERROR_MORE_DATA, "ERROR_MORE_DATA"},
      {ERROR_NO_MORE_ITEMS, "ERROR_NO_MORE_ITEMS"},
      {ERROR_NOACCESS, "ERROR_NOACCESS"},
      {ERROR_KEY_DELETED, "ERROR_KEY_DELETED"},
  };
  for (const Named& named : kNames) {
    if (named.code == result) return std::to_string(result) + " " + named.name;
  }
  return std::to_string(result);
}

std::string KeyText(HKEY key) {
  if (HandlePointer handle = Resolve(key)) return HandlePath(*handle);
  return "invalid " + TracePointer(key);
}

// Runs one call of `site`: an armed fault first, then the call itself; the
// trace gets the arguments (built only when tracing) and the result.
template <typename Body, typename Arguments>
LONG RegistryCall(const char* site, Body body, Arguments arguments) {
  LONG result;
  if (std::optional<DWORD> fault = TakeWin32Fault(site)) {
    result = static_cast<LONG>(*fault);
  } else {
    try {
      result = body();
    } catch (const std::bad_alloc&) {
      result = ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  if (TraceEnabled()) TraceCall(site, arguments(), ResultText(result));
  return result;
}

// Opens, or with `create` creates, the key at `subKey` below `parentKey`.
LONG OpenKeyHandle(HKEY parentKey, LPCWSTR subKey, REGSAM samDesired, bool create,
                   HKEY* result, DWORD* disposition) {
  HandlePointer parent = Resolve(parentKey);
  if (!parent) return ERROR_INVALID_HANDLE;
  std::u16string path;
  if (LONG rc = NormalisePath(subKey, &path); rc != ERROR_SUCCESS) return rc;
  RedirectForWow64(*parent, samDesired, &path);
  const DWORD access = MapAccess(samDesired, parent->root);

  sqlite3* db = MachineDatabase();
  RegistryStore store(db);
  Snapshot listSnapshot;
  std::optional<RegistryKeyId> key = ListedSubkey(db, *parent, path, &listSnapshot);
  std::optional<Snapshot> fromList;
  if (key) fromList = listSnapshot;
  if (!key) key = store.OpenKey(parent->id, path, false);
  DWORD outcome = REG_OPENED_EXISTING_KEY;
  if (!key) {
    if (!store.KeyExists(parent->id)) return ERROR_KEY_DELETED;
    if (!create) return ERROR_FILE_NOT_FOUND;
    if (!MayWrite(parent->root)) return ERROR_ACCESS_DENIED;
    key = store.OpenKey(parent->id, path, true);
    if (!key) return store.KeyExists(parent->id) ? ERROR_GEN_FAILURE : ERROR_KEY_DELETED;
    outcome = REG_CREATED_NEW_KEY;
  } else if ((access & kWriteRights) && !MayWrite(parent->root)) {
    return ERROR_ACCESS_DENIED;
  }

  auto handle = std::make_shared<KeyHandle>();
  handle->root = parent->root;
  handle->id = *key;
  handle->access = access;
  handle->openedFromList = fromList;
  handle->parent = std::move(parent);
  handle->relativePath = std::move(path);
  *result = AddHandle(std::move(handle));
  if (disposition) *disposition = outcome;
  return ERROR_SUCCESS;
}

// Windows ends string data that was stored without a terminator when the
// caller's buffer has room for one behind the data.
bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

LONG QueryValue(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                DWORD* lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  HandlePointer handle = Resolve(hKey);
  if (!handle) return ERROR_INVALID_HANDLE;
  if (!(handle->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  sqlite3* db = MachineDatabase();
  RegistryStore store(db);
  std::uint32_t type = 0;
  std::size_t size = 0;
  const std::u16string_view name = WideView(lpValueName);
  const std::size_t capacity = lpData ? *lpcbData : 0;
  switch (ReadFromParentImage(db, *handle, name, &type, lpData, capacity, &size)) {
    case ImageAnswer::kMissing:
      return ERROR_FILE_NOT_FOUND;  // the key is in the parent's current list
    case ImageAnswer::kFound:
      break;
    case ImageAnswer::kCannotTell:
      if (!store.ReadValue(handle->id, name, &type, lpData, capacity, &size)) {
        return store.KeyExists(handle->id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
      }
      break;
  }

  LONG result = ERROR_SUCCESS;
  if (lpData) {
    if (size > *lpcbData) {
      result = ERROR_MORE_DATA;  // the buffer is left as it was
    } else if (IsStringType(type) && size >= sizeof(WCHAR) && size + sizeof(WCHAR) <= *lpcbData &&
               (lpData[size - 2] || lpData[size - 1])) {
      lpData[size] = 0;
      lpData[size + 1] = 0;
    }
  }
  if (lpType) *lpType = type;
  if (lpcbData) *lpcbData = static_cast<DWORD>(size);
  return result;
}

LONG SetValue(HKEY hKey, LPCWSTR lpValueName, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  HandlePointer handle = Resolve(hKey);
  if (!handle) return ERROR_INVALID_HANDLE;
  if (!(handle->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!MayWrite(handle->root)) return ERROR_ACCESS_DENIED;
  RegistryStore store(MachineDatabase());
  // Stored exactly as passed: a string without a counted terminator stays
  // without one.
  const std::string_view data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  if (store.SetValue(handle->id, WideView(lpValueName), dwType, data)) return ERROR_SUCCESS;
  return store.KeyExists(handle->id) ? ERROR_GEN_FAILURE : ERROR_KEY_DELETED;
}

LONG DeleteValue(HKEY hKey, LPCWSTR lpValueName) {
  HandlePointer handle = Resolve(hKey);
  if (!handle) return ERROR_INVALID_HANDLE;
  if (!(handle->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!MayWrite(handle->root)) return ERROR_ACCESS_DENIED;
  RegistryStore store(MachineDatabase());
  if (store.DeleteValue(handle->id, WideView(lpValueName))) return ERROR_SUCCESS;
  return store.KeyExists(handle->id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

// SHDeleteKeyW: the key at `subKey` goes with everything below it.  With
// no path the key itself stays and loses its subkeys and values.
DWORD DeleteKeyTree(HKEY hKey, LPCWSTR subKey) {
  HandlePointer handle = Resolve(hKey);
  if (!handle) return ERROR_INVALID_HANDLE;
  std::u16string path;
  if (LONG rc = NormalisePath(subKey, &path); rc != ERROR_SUCCESS) return rc;
  RedirectForWow64(*handle, 0, &path);
  RegistryStore store(MachineDatabase());
  std::optional<RegistryKeyId> target = store.OpenKey(handle->id, path, false);
  if (!target) return store.KeyExists(handle->id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  if (!MayWrite(handle->root)) return ERROR_ACCESS_DENIED;
  if (!path.empty()) {
    if (store.DeleteTree(*target)) return ERROR_SUCCESS;
    return store.KeyExists(*target) ? ERROR_GEN_FAILURE : ERROR_FILE_NOT_FOUND;
  }
  for (const std::u16string& name : store.SubkeyNames(*target)) {
    if (std::optional<RegistryKeyId> subkey = store.OpenKey(*target, name, false)) {
      store.DeleteTree(*subkey);
    }
  }
  for (const RegistryValue& value : store.Values(*target)) store.DeleteValue(*target, value.name);
  return store.KeyExists(*target) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

std::string AccessText(REGSAM access) { return TraceHex(access); }

}  // namespace

long LiveRegistryHandleCount() {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  return static_cast<long>(table.open.size());
}

}  // namespace standin

using standin::KeyText;
using standin::RegistryCall;
using standin::TracePointer;
using standin::TraceText;

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                     PHKEY phkResult, DWORD* lpdwDisposition) {
  // The class and the security attributes are not kept; volatile keys live
  // as long as others, since the machine never restarts.
  (void)lpClass;
  (void)dwOptions;
  (void)lpSecurityAttributes;
  return RegistryCall(
      "RegCreateKeyExW",
      [&]() -> LONG {
        if (Reserved || !phkResult) return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        return standin::OpenKeyHandle(hKey, lpSubKey, samDesired, true, phkResult,
                                      lpdwDisposition);
      },
      [&] {
        return KeyText(hKey) + ", " + TraceText(lpSubKey) + ", " +
               standin::AccessText(samDesired) + ", " +
               (phkResult ? TracePointer(*phkResult) : std::string("NULL"));
      });
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult) {
  (void)ulOptions;
  return RegistryCall(
      "RegOpenKeyExW",
      [&]() -> LONG {
        if (!phkResult) return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        return standin::OpenKeyHandle(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
      },
      [&] {
        return KeyText(hKey) + ", " + TraceText(lpSubKey) + ", " +
               standin::AccessText(samDesired) + ", " +
               (phkResult ? TracePointer(*phkResult) : std::string("NULL"));
      });
}

LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  std::u16string name;
  return RegistryCall(
      "RegEnumKeyW",
      [&]() -> LONG {
        standin::HandlePointer handle = standin::Resolve(hKey);
        if (!handle) return ERROR_INVALID_HANDLE;
        if (!lpName) return ERROR_INVALID_PARAMETER;
        if (LONG rc = standin::SubkeyAt(*handle, dwIndex, &name); rc != ERROR_SUCCESS) return rc;
        // The buffer's size counts the terminator.
        if (name.size() >= cchName) return ERROR_MORE_DATA;
        std::copy(name.begin(), name.end(), lpName);
        lpName[name.size()] = 0;
        return ERROR_SUCCESS;
      },
      [&] {
        return KeyText(hKey) + ", " + std::to_string(dwIndex) + ", " +
               std::to_string(cchName) + " -> \"" + standin::Utf16ToUtf8(name) + "\"";
      });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName,
                   DWORD* lpReserved, LPWSTR lpClass, DWORD* lpcchClass,
                   PFILETIME lpftLastWriteTime) {
  std::u16string name;
  return RegistryCall(
      "RegEnumKeyExW",
      [&]() -> LONG {
        if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) {
          return ERROR_INVALID_PARAMETER;
        }
        standin::HandlePointer handle = standin::Resolve(hKey);
        if (!handle) return ERROR_INVALID_HANDLE;
        if (LONG rc = standin::SubkeyAt(*handle, dwIndex, &name); rc != ERROR_SUCCESS) return rc;
        if (name.size() >= *lpcchName) return ERROR_MORE_DATA;
        if (lpClass && *lpcchClass < 1) return ERROR_MORE_DATA;
        std::copy(name.begin(), name.end(), lpName);
        lpName[name.size()] = 0;
        *lpcchName = static_cast<DWORD>(name.size());
        // Keys have no class here, and no recorded write time (a FILETIME
        // is two DWORDs).
        if (lpClass) lpClass[0] = 0;
        if (lpcchClass) *lpcchClass = 0;
        if (lpftLastWriteTime) std::memset(static_cast<void*>(lpftLastWriteTime), 0, 8);
        return ERROR_SUCCESS;
      },
      [&] {
        return KeyText(hKey) + ", " + std::to_string(dwIndex) + " -> \"" +
               standin::Utf16ToUtf8(name) + "\"";
      });
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) {
  const DWORD offered = lpcbData ? *lpcbData : 0;
  return RegistryCall(
      "RegQueryValueExW",
      [&] { return standin::QueryValue(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData); },
      [&] {
        return KeyText(hKey) + ", " + TraceText(lpValueName) + ", " + TracePointer(lpData) +
               ", " + (lpcbData ? std::to_string(offered) + " -> " + std::to_string(*lpcbData)
                                : std::string("NULL"));
      });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData) {
  (void)Reserved;
  return RegistryCall(
      "RegSetValueExW",
      [&] { return standin::SetValue(hKey, lpValueName, dwType, lpData, cbData); },
      [&] {
        return KeyText(hKey) + ", " + TraceText(lpValueName) + ", " + std::to_string(dwType) +
               ", " + std::to_string(cbData);
      });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return RegistryCall(
      "RegDeleteValueW", [&] { return standin::DeleteValue(hKey, lpValueName); },
      [&] { return KeyText(hKey) + ", " + TraceText(lpValueName); });
}

LONG RegCloseKey(HKEY hKey) {
  // Described before the handle goes.
  const std::string described = standin::TraceEnabled() ? KeyText(hKey) : std::string();
  return RegistryCall(
      "RegCloseKey",
      [&]() -> LONG {
        if (standin::PredefinedRoot(hKey)) return ERROR_SUCCESS;
        return standin::RemoveHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
      },
      [&] { return described; });
}

DWORD SHDeleteKeyW(HKEY hkey, LPCWSTR pszSubKey) {
  return static_cast<DWORD>(RegistryCall(
      "SHDeleteKeyW",
      [&] { return static_cast<LONG>(standin::DeleteKeyTree(hkey, pszSubKey)); },
      [&] { return KeyText(hkey) + ", " + TraceText(pszSubKey); }));
}
