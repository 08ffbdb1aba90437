// Runner of the conformance tests: runs every registered test (or those named
// after the data folder: conformance DATA [TEST...]), counts the checks and
// reports "N passed, N failed, N todo", and per shared table how many rows
// ran and how many of them were todo.  Exit status 1 when any check failed (a
// todo row that passed included) or a test named is not there.
#include "tests/conformance/conformance.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/machine.h"
#endif

namespace conformance {
namespace {

struct Test {
  const char* name;
  TestFunction function;
};

std::vector<Test>& Tests() {
  // A function-local static is built on first use, so a Registrar in another source file can add
  // to the list whatever order the files are initialized in.
  static std::vector<Test> tests;
  return tests;
}

const char* g_current = "";
int g_passed = 0;
int g_failed = 0;
int g_todo = 0;
WCHAR g_dataFolder[1024];

// Each branch puts the high bits in a lead byte and six bits in each byte after it. U+20AC takes
// the third branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The row being checked, for messages: its table and index, and whether it
// is a todo.
const char* g_rowTable = nullptr;
std::size_t g_rowIndex = 0;
bool g_rowTodo = false;
const char* g_rowWine = nullptr;

struct TableCount {
  // rows begun, the skipped ones included
  int rows = 0;
  int marked = 0;   // rows marked as ones Wine gets wrong
  int todo = 0;     // rows that were todo in this run
  int skipped = 0;  // rows not run here at all
};

// Per table, in the order of names.
std::map<std::string, TableCount>& Tables() {
  static std::map<std::string, TableCount> tables;
  return tables;
}

void PrintWhere(const char* file, int line, const char* what) {
  // Shortens the path to what follows its last forward slash; a path without one is printed whole.
  const char* base = std::strrchr(file, '/');
  std::fprintf(stdout, "%s:%d: %s (%s", base ? base + 1 : file, line, what, g_current);
  if (g_rowTable)
    std::fprintf(stdout, ", %s row %u", g_rowTable, static_cast<unsigned>(g_rowIndex));
  std::fprintf(stdout, "): ");
}

}  // namespace

bool UnderWine() {
#ifdef _WIN32
  // wine_get_version is an export that Wine's ntdll has and Windows' own lacks. The static keeps
  // the answer, so the lookup happens once.
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
#else
  return false;
#endif
}

int WineMajorVersion() {
#ifdef _WIN32
  static const int major = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    using Version = const char*(__cdecl*)();
    auto version = ntdll ? reinterpret_cast<Version>(reinterpret_cast<void (*)()>(
                               GetProcAddress(ntdll, "wine_get_version")))
                         : nullptr;
    // atoi stops at the first character that is not a digit, so a version text of "8.0" gives 8.
    return version ? std::atoi(version()) : 0;
  }();
  return major;
#else
  return 0;
#endif
}

bool Wow64() {
#ifdef _WIN32
  // Looked up, not imported: Windows XP before SP2 has no IsWow64Process.
  using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64 = reinterpret_cast<IsWow64>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  // Stays FALSE when the function is missing, and the chain below then ends at its first operand.
  BOOL wow64 = FALSE;
  return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
#else
  return standin::ReadSettings().wow64;
#endif
}

Row::Row(const char* table, std::size_t index, const char* wine, bool skippedUnderWine)
    : wine_(wine),
      skipped_(skippedUnderWine && UnderWine()),
      todo_(wine && UnderWine() && !skipped_),
      todoBefore_(g_todo) {
  g_rowTable = table;
  g_rowIndex = index;
  g_rowTodo = todo_;
  g_rowWine = wine;
  TableCount& count = Tables()[table];
  ++count.rows;
  if (wine) ++count.marked;
  if (todo_) ++count.todo;
  if (skipped_) {
    ++count.skipped;
    std::fprintf(stdout, "%s: %s row %u skipped: Wine %s\n", g_current, table,
                 static_cast<unsigned>(index), wine ? wine : "cannot run it");
  }
}

Row::~Row() {
  // g_todo unchanged since the constructor means that no check failed in a row marked as failing,
  // so the mark is out of date and counts as a failure. One failing check among several passing
  // ones is enough to keep the mark valid.
  if (todo_ && g_todo == todoBefore_) {
    ++g_failed;
    std::fprintf(stdout, "Test succeeded inside todo block (%s, %s row %u): marked \"%s\"\n",
                 g_current, g_rowTable, static_cast<unsigned>(g_rowIndex), wine_);
    std::fflush(stdout);
  }
  g_rowTable = nullptr;
  g_rowTodo = false;
  g_rowWine = nullptr;
}

Registrar::Registrar(const char* name, TestFunction function) {
  Tests().push_back({name, function});
}

// The arguments are evaluated by the caller even when the condition holds, so a message expression
// must be valid in the passing case too. The function returns normally after a failure; a test
// that cannot go on has to return by itself.
void Check(bool condition, const char* file, int line, const char* format, ...) {
  if (condition) {
    ++g_passed;
    return;
  }
  if (g_rowTodo) {
    ++g_todo;
    PrintWhere(file, line, "Test marked todo");
    std::fprintf(stdout, "[Wine: %s] ", g_rowWine);
  } else {
    ++g_failed;
    PrintWhere(file, line, "Test failed");
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  // Flushed at once, so that the message is not lost in the buffer if a later call crashes the
  // program.
  std::fflush(stdout);
}

std::string Narrow(const WCHAR* text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t unit = static_cast<std::uint16_t>(text[i]);
    // A high surrogate followed by a low one becomes a single code point: D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner falls through and is
    // encoded alone as three bytes, so a malformed string still shows in a message.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
      std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::string Narrow(const WCHAR* text) {
  if (!text) return "(null)";
  std::size_t length = 0;
  while (text[length]) ++length;
  return Narrow(text, length);
}

bool SameText(const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return a == b;
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  // The loop ends at the first difference or at the end of a, so the units are equal here only
  // when both strings ended together.
  return *a == *b;
}

const WCHAR* DataFolder() { return g_dataFolder; }

// Joins folder, backslash and name, cutting the result silently when it does not fit. Each copy
// keeps one unit free for the terminator, so a buffer of 1024 holds at most 1023 units of path;
// size must be at least 1.
void DataFile(const WCHAR* name, WCHAR* path, std::size_t size) {
  std::size_t at = 0;
  for (const WCHAR* p = g_dataFolder; *p && at + 1 < size; ++p) path[at++] = *p;
  if (at + 1 < size) path[at++] = W('\\');
  for (const WCHAR* p = name; *p && at + 1 < size; ++p) path[at++] = *p;
  path[at] = 0;
}

WideString DataPath(const WCHAR* name) {
  WCHAR path[1024];
  DataFile(name, path, sizeof path / sizeof path[0]);
  return path;
}

WideString OwnDataPath(const WCHAR* name) {
#ifdef _WIN32
  const WCHAR* const ownPrefix = W("windows-");
#else
  const WCHAR* const ownPrefix = W("native-");
#endif
  return DataPath((ownPrefix + WideString(name)).c_str());
}

std::string ReadDataFile(const WCHAR* name) {
  WCHAR path[1024];
  DataFile(name, path, sizeof path / sizeof path[0]);
#ifdef _WIN32
  // Binary mode, so that line ends arrive unchanged and the bytes are the same on both platforms.
  std::FILE* file = _wfopen(path, L"rb");
#else
  std::string hostPath;
  if (!standin::WindowsToHostPath(standin::WideView(path), &hostPath)) return {};
  std::FILE* file = std::fopen(hostPath.c_str(), "rb");
#endif
  if (!file) return {};
  std::string bytes;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

namespace {

bool SetFolder(const WideString& path) {
#ifdef _WIN32
  return SetCurrentDirectoryW(path.c_str()) != FALSE;
#else
  std::string hostPath;
  return standin::WindowsToHostPath(standin::WideView(path.c_str()), &hostPath) &&
         chdir(hostPath.c_str()) == 0;
#endif
}

}  // namespace

CurrentFolder::CurrentFolder(const WCHAR* path) {
  WCHAR previous[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, previous);
  // A length of MAX_PATH or more means the buffer was too small and holds no usable path. Without
  // a folder to come back to, the current one is left alone and entered() stays false.
  if (length == 0 || length >= MAX_PATH) return;
  previous_ = previous;
  // Creates missing parent folders too; a folder that already exists is reported as an error code
  // but is as good as a new one.
  const int created = SHCreateDirectoryExW(nullptr, path, nullptr);
  entered_ = (created == ERROR_SUCCESS || created == ERROR_ALREADY_EXISTS) && SetFolder(path);
}

CurrentFolder::~CurrentFolder() {
  // Only a change that took place is undone; previous_ may be empty otherwise.
  if (entered_) SetFolder(previous_);
}

}  // namespace conformance

namespace {

using namespace conformance;

// The data folder, which arrives as a Windows path in UTF-8.
void SetDataFolder(const char* utf8) {
  std::size_t at = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p && at + 1 < sizeof(g_dataFolder) / sizeof(g_dataFolder[0])) {
    std::uint32_t cp = *p++;
    // The lead byte tells how many bytes follow, and the mask on the next line strips its length
    // bits. For C3 A9, extra is 1, C3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9. The loop also
    // tests *p, so a sequence cut short does not run past the terminator.
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (extra) cp &= 0x3F >> extra;
    while (extra-- > 0 && *p) cp = (cp << 6) | (*p++ & 0x3F);
    g_dataFolder[at++] = static_cast<WCHAR>(cp);
  }
  g_dataFolder[at] = 0;
}

// Whether the data folder is a folder that is there.  Without it the tests
// would check nothing of use, and leave files where it belongs.
bool DataFolderIsThere() {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(g_dataFolder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  std::string hostPath;
  struct stat info;
  return standin::WindowsToHostPath(standin::WideView(g_dataFolder), &hostPath) &&
         stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

// Whether `name` is one of `names`; every name is, when there are none.
bool Chosen(const char* name, const std::vector<const char*>& names) {
  if (names.empty()) return true;
  for (const char* chosen : names) {
    if (std::strcmp(name, chosen) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: conformance DATA-FOLDER [TEST...]\n");
    return 2;
  }
  SetDataFolder(argv[1]);
  if (!DataFolderIsThere()) {
    std::printf("conformance: the data folder %s is not there\n", argv[1]);
    return 2;
  }
  // Test names after the data folder run those tests alone; a name of no
  // test fails the run rather than checking nothing.
  const std::vector<const char*> only(argv + 2, argv + argc);
  for (const char* name : only) {
    bool known = false;
    for (const Test& test : Tests()) known = known || std::strcmp(name, test.name) == 0;
    if (!known) {
      std::printf("no conformance test is named %s\n", name);
      // Counted as a failure without stopping: the other tests named still run, and the exit
      // status is 1 at the end.
      ++g_failed;
    }
  }
  for (const Test& test : Tests()) {
    if (!Chosen(test.name, only)) continue;
    g_current = test.name;
    int failedBefore = g_failed;
    test.function();
    std::printf("%s: %s\n", test.name, g_failed == failedBefore ? "ok" : "FAILED");
  }
  for (const auto& [table, count] : Tables()) {
    std::printf("table %s: %d rows, %d todo", table.c_str(), count.rows, count.todo);
    if (count.skipped) std::printf(", %d skipped", count.skipped);
    if (count.marked != count.todo + count.skipped) {
      std::printf(" (%d marked for Wine)", count.marked);
    }
    std::printf("\n");
  }
  std::printf("%d passed, %d failed, %d todo\n", g_passed, g_failed, g_todo);
  // Status 1 stands for failed checks or unknown names; 2 is returned above when the run could not
  // start.
  return g_failed == 0 ? 0 : 1;
}
