// Every Windows program the build ships starts on the oldest Windows it is
// for: each imported function is in the table of tests/imports (with the
// oldest Windows that exports it), none is newer than that Windows or of the
// other architecture, and the subsystem version is one its loader accepts.
// The x86 programs are for Windows XP SP2, the x64 ones for XP x64 and
// Server 2003 SP1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/imports/pe_imports.h"

namespace {

// Windows releases, oldest first, as the table names them.
const char* const kReleases[] = {"2000",     "XP",    "XP-SP1", "XP-SP2", "2003",
                                 "2003-SP1", "Vista", "7",      "8"};

int ReleaseRank(const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(kReleases)); ++i) {
    if (name == kReleases[i]) return i;
  }
  return -1;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

struct Entry {
  int oldest = -1;  // rank in kReleases
  bool x64Only = false;
};

// The table, keyed by "dll!function" with the DLL in lower case (Windows
// matches DLL names without regard to case, function names exactly).
struct Table {
  std::map<std::string, Entry> entries;
  std::vector<std::string> faults;  // lines that could not be read
};

Table ReadTable(const std::string& text) {
  Table table;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string dll, function, oldest, arch, extra;
    fields >> dll >> function >> oldest >> arch;
    Entry entry{ReleaseRank(oldest), arch == "x64"};
    const std::string key = Lower(dll) + "!" + function;
    if (function.empty() || entry.oldest < 0 || (arch != "any" && arch != "x64") ||
        (fields >> extra) || table.entries.count(key)) {
      table.faults.push_back("line " + std::to_string(number) + ": " + line);
      continue;
    }
    table.entries[key] = entry;
  }
  return table;
}

struct Target {
  bool x64;
  int newest;  // the oldest Windows the program is for, as a rank
  std::uint16_t subsystemMajor, subsystemMinor;
};
const Target kX86{false, ReleaseRank("XP-SP2"), 5, 1};
const Target kX64{true, ReleaseRank("2003-SP1"), 5, 2};

// Everything that would keep the program from starting on `target`'s
// Windows; empty when nothing does.
std::vector<std::string> StartFaults(const pe_imports::ProgramImports& program, const Table& table,
                                     const Target& target) {
  std::vector<std::string> faults;
  const std::uint16_t machine = target.x64 ? 0x8664 : 0x14c;
  if (program.machine != machine) faults.push_back("machine " + std::to_string(program.machine));
  auto newer = [](std::uint16_t high, std::uint16_t low, const Target& t) {
    return high > t.subsystemMajor || (high == t.subsystemMajor && low > t.subsystemMinor);
  };
  if (newer(program.subsystemMajor, program.subsystemMinor, target)) {
    faults.push_back("subsystem version " + std::to_string(program.subsystemMajor) + "." +
                     std::to_string(program.subsystemMinor));
  }
  if (program.delayImports) faults.push_back("delay-load imports (not read, so not known)");
  if (program.imports.empty()) faults.push_back("no imports read");
  for (const pe_imports::Import& import : program.imports) {
    const std::string name = import.dll + "!" + import.function;
    auto found = table.entries.find(Lower(import.dll) + "!" + import.function);
    if (found == table.entries.end()) {
      faults.push_back(name + ": not in the table");
    } else if (found->second.x64Only && !target.x64) {
      faults.push_back(name + ": exported by 64-bit Windows only");
    } else if (found->second.oldest > target.newest) {
      faults.push_back(name + ": needs Windows " + kReleases[found->second.oldest]);
    }
  }
  return faults;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

const Table& TheTable() {
  static const Table table =
      ReadTable(ReadFile(QUORVANE_SOURCE_DIR "/tests/imports/windows_imports.txt"));
  return table;
}

TEST(ImportTable, EveryLineNamesAFunctionAReleaseAndAnArchitecture) {
  EXPECT_TRUE(TheTable().faults.empty()) << Joined(TheTable().faults);
  EXPECT_GT(TheTable().entries.size(), 50u);
}

// The checks themselves, on import lists made up for the purpose: each
// kind of fault is found, and a program with none passes.
TEST(StartChecks, FindEachKindOfFault) {
  const Table table = ReadTable(
      "KERNEL32.dll LoadLibraryExW XP any\n"
      "KERNEL32.dll GetTickCount64 Vista any\n"
      "KERNEL32.dll RtlVirtualUnwind 2003-SP1 x64\n"
      "KERNEL32.dll SetThreadErrorMode 7 any\n"
      "USER32.dll MessageBoxW 2000 any\n");
  pe_imports::ProgramImports good;
  good.machine = 0x14c;
  good.subsystemMajor = 5;
  good.subsystemMinor = 1;
  good.imports = {{"kernel32.DLL", "LoadLibraryExW"}, {"USER32.dll", "MessageBoxW"}};
  EXPECT_TRUE(StartFaults(good, table, kX86).empty()) << Joined(StartFaults(good, table, kX86));

  struct Case {
    const char* what;
    pe_imports::ProgramImports program;
    Target target;
    std::string fault;
  };
  auto with = [&](auto change) {
    pe_imports::ProgramImports program = good;
    change(program);
    return program;
  };
  const Case cases[] = {
      {"Vista import", with([](auto& p) {
         p.imports.push_back({"KERNEL32.dll", "GetTickCount64"});
       }),
       kX86, "KERNEL32.dll!GetTickCount64: needs Windows Vista"},
      {"Windows 7 import on x64", with([](auto& p) {
         p.machine = 0x8664;
         p.subsystemMinor = 2;
         p.imports.push_back({"KERNEL32.dll", "SetThreadErrorMode"});
       }),
       kX64, "KERNEL32.dll!SetThreadErrorMode: needs Windows 7"},
      {"unknown import", with([](auto& p) {
         p.imports.push_back({"KERNEL32.dll", "Beep"});
       }),
       kX86, "KERNEL32.dll!Beep: not in the table"},
      {"function names are exact", with([](auto& p) {
         p.imports.push_back({"USER32.dll", "messageboxw"});
       }),
       kX86, "USER32.dll!messageboxw: not in the table"},
      {"by ordinal", with([](auto& p) {
         p.imports.push_back({"SHLWAPI.dll", "#176"});
       }),
       kX86, "SHLWAPI.dll!#176: not in the table"},
      {"x64-only on x86", with([](auto& p) {
         p.imports.push_back({"KERNEL32.dll", "RtlVirtualUnwind"});
       }),
       kX86, "KERNEL32.dll!RtlVirtualUnwind: exported by 64-bit Windows only"},
      {"subsystem 6.0", with([](auto& p) {
         p.subsystemMajor = 6;
         p.subsystemMinor = 0;
       }),
       kX86, "subsystem version 6.0"},
      {"subsystem 5.2 on x86", with([](auto& p) { p.subsystemMinor = 2; }), kX86,
       "subsystem version 5.2"},
      {"other machine", good, kX64, "machine 332"},
      {"delay loads", with([](auto& p) { p.delayImports = true; }), kX86,
       "delay-load imports (not read, so not known)"},
      {"nothing read", with([](auto& p) { p.imports.clear(); }), kX86, "no imports read"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> faults = StartFaults(c.program, table, c.target);
    EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end()) << c.what << ":\n"
                                                                              << Joined(faults);
  }
}

struct Program {
  const char* name;
  const char* path;
  const Target* target;
  const char* certainImport;  // "DLL!function" the reader must find, to show it read the table
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.path; }

class ShippedProgram : public testing::TestWithParam<Program> {};

// The checks of one built program: it reads, imports `certainImport`
// ("DLL!function", which shows the reader read the table) and would start.
void CheckProgram(const std::string& path, const Target& target, const std::string& certain) {
  const std::string bytes = ReadFile(path);
  ASSERT_FALSE(bytes.empty()) << "cannot read " << path;
  pe_imports::ProgramImports program;
  std::string error;
  ASSERT_TRUE(pe_imports::ReadImports(bytes, &program, &error)) << path << ": " << error;
  const std::size_t bang = certain.find('!');
  const pe_imports::Import load{certain.substr(0, bang), certain.substr(bang + 1)};
  EXPECT_TRUE(std::any_of(program.imports.begin(), program.imports.end(),
                          [&](const auto& i) {
                            return Lower(i.dll) == Lower(load.dll) && i.function == load.function;
                          }))
      << path << " does not import " << certain;
  const std::vector<std::string> faults = StartFaults(program, TheTable(), target);
  EXPECT_TRUE(faults.empty()) << path << " would not start:\n" << Joined(faults);
}

TEST_P(ShippedProgram, StartsOnItsOldestWindows) {
  CheckProgram(GetParam().path, *GetParam().target, GetParam().certainImport);
}

// Programs named at run time, for copies of the built ones changed after the
// build (tests/signing/ gives the signed quorvane.exe, x64 and x86, whose
// certificate table must not upset any of this): QUORVANE_EXTRA_PROGRAMS is
// a list of "x64=PATH" and "x86=PATH", separated by ";", each of which must
// import LoadLibraryExW, as quorvane.exe does.  A test ExtraPrograms.N is
// registered for each, and none without the variable, so that a run without
// it lists nothing to skip.
class ExtraProgram : public testing::Test {
 public:
  explicit ExtraProgram(std::string entry) : entry_(std::move(entry)) {}
  void TestBody() override {
    const std::string arch = entry_.substr(0, 4);
    ASSERT_TRUE(arch == "x64=" || arch == "x86=") << "not x64=PATH or x86=PATH: " << entry_;
    CheckProgram(entry_.substr(4), arch == "x64=" ? kX64 : kX86, "KERNEL32.dll!LoadLibraryExW");
  }

 private:
  std::string entry_;
};

const bool kExtraProgramsRegistered = [] {
  const char* list = std::getenv("QUORVANE_EXTRA_PROGRAMS");
  if (list == nullptr) return false;
  std::istringstream entries(list);
  std::string entry;
  int index = 0;
  while (std::getline(entries, entry, ';')) {
    if (entry.empty()) continue;
    testing::RegisterTest("ExtraPrograms", std::to_string(index++).c_str(), nullptr, entry.c_str(),
                          __FILE__, __LINE__,
                          [entry]() -> testing::Test* { return new ExtraProgram(entry); });
  }
  return true;
}();

// quorvane.exe and its per-user twin, the sample game's program that the
// sample installer ships beside them, and gdfpack.exe for authors.
const Program kPrograms[] = {
    {"x64_quorvane", QUORVANE_EXE_X64, &kX64, "KERNEL32.dll!LoadLibraryExW"},
    {"x64_quorvane_user", QUORVANE_USER_EXE_X64, &kX64, "KERNEL32.dll!LoadLibraryExW"},
    {"x64_sample_game", QUORVANE_GAME_X64, &kX64, "USER32.dll!MessageBoxW"},
    {"x64_gdfpack", QUORVANE_GDFPACK_X64, &kX64, "KERNEL32.dll!MoveFileExW"},
#ifdef QUORVANE_EXE_X86
    {"x86_quorvane", QUORVANE_EXE_X86, &kX86, "KERNEL32.dll!LoadLibraryExW"},
    {"x86_quorvane_user", QUORVANE_USER_EXE_X86, &kX86, "KERNEL32.dll!LoadLibraryExW"},
    {"x86_sample_game", QUORVANE_GAME_X86, &kX86, "USER32.dll!MessageBoxW"},
    {"x86_gdfpack", QUORVANE_GDFPACK_X86, &kX86, "KERNEL32.dll!MoveFileExW"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Built, ShippedProgram, testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
