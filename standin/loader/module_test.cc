/*
 * Exercises the Win32 module and resource calls against module files that the tests write into a
 * scoped test machine. Most tests share a fixture that writes one module with a small XML
 * resource, records the live module count and compares it again at the end, so a test must free
 * whatever it loads. ReadGdf runs the whole find, load, lock and size chain and returns the bytes
 * or a marker for the failed step, so one string comparison checks the chain. Tests that need
 * another edition or user language build their own machine instead of using the fixture.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/loader/module_count.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"

namespace {

// Compared with std::string results as a C string, so it must hold no NUL character: the
// comparison would stop there.
constexpr char kGdf[] = "<?xml version=\"1.0\"?><GameDefinitionFile/>";
const WCHAR kModulePath[] = W("C:\\Games\\Test\\game_gdf.dll");

// A path, name or type for messages.
std::string Label(const WCHAR* text) {
  // IS_INTRESOURCE is true for values that fit in 16 bits, which are numbers and must not be read
  // as pointers: MAKEINTRESOURCEW(7) prints as "#7". A null pointer also ends here and prints as
  // "#0", which the null path rows of the failure tests need.
  if (IS_INTRESOURCE(text)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(text));
  return "\"" + standin::Utf16ToUtf8(standin::WideView(text)) + "\"";
}

// A failed conversion is reported but does not end the test, since EXPECT_TRUE is not fatal; the
// caller then goes on with whatever the string holds.
std::string HostPath(std::u16string_view windowsPath) {
  std::string host;
  EXPECT_TRUE(standin::WindowsToHostPath(windowsPath, &host));
  return host;
}

// The resource "__GDF_XML" of type "DATA" read through the whole API, or a
// marker naming the step that failed.
std::string ReadGdf(HMODULE module) {
  HRSRC info = FindResourceW(module, W("__GDF_XML"), W("DATA"));
  // Each failing step returns at once, with no further API call, so that the caller can still read
  // that step's code from GetLastError.
  if (!info) return "<FindResourceW>";
  HGLOBAL data = LoadResource(module, info);
  if (!data) return "<LoadResource>";
  const void* bytes = LockResource(data);
  if (!bytes) return "<LockResource>";
  const DWORD size = SizeofResource(module, info);
  // Zero is how SizeofResource reports failure, so a resource that really is empty would give this
  // marker too.
  if (size == 0) return "<SizeofResource>";
  // Resource data carries no terminating NUL of its own, so the length has to be passed.
  return std::string(static_cast<const char*>(bytes), size);
}

class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs.
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModulePath, kGdf));
    // The tests compare against this starting value rather than zero, so modules loaded elsewhere
    // in the process do not disturb them.
    modulesBefore_ = standin::LiveModuleCount();
  }
  void TearDown() override { EXPECT_EQ(standin::LiveModuleCount(), modulesBefore_); }

  // Built before SetUp writes the module into it and destroyed only after TearDown has compared
  // the counts.
  standin::ScopedTestMachine machine_;
  long modulesBefore_ = 0;
};

TEST_F(ModuleTest, LoadsByAbsolutePathInAnyLetterCase) {
  for (const WCHAR* path : {W("C:\\Games\\Test\\game_gdf.dll"), W("c:/games/TEST/Game_Gdf.DLL"),
                            W("\\\\?\\C:\\Games\\Test\\game_gdf.dll"),
                            W("C:\\Games\\Other\\..\\Test\\.\\game_gdf.dll")}) {
    HMODULE module = LoadLibraryW(path);
    ASSERT_NE(module, nullptr) << Label(path) << " error " << GetLastError();
    // Exactly one more than at the start on every pass, because the pass before has freed its
    // module.
    EXPECT_EQ(standin::LiveModuleCount(), modulesBefore_ + 1);
    EXPECT_EQ(ReadGdf(module), kGdf);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST_F(ModuleTest, LoadsBothMachinesAsDataFiles) {
  for (pe_writer::PeMachine machine : {pe_writer::PeMachine::kX64, pe_writer::PeMachine::kX86}) {
    // Only the machine type differs between the passes. Both write to the same path, so the module
    // of one pass is freed before the next overwrites the file.
    gdf_fixture::ModuleOptions options;
    options.machine = machine;
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(W("C:\\Games\\m.dll"), "machine", options));
    // A module loaded as data is not prepared for execution, so its machine type need not match
    // that of the running process.
    HMODULE module = LoadLibraryExW(W("C:\\Games\\m.dll"), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(ReadGdf(module), "machine");
    EXPECT_TRUE(FreeLibrary(module));
  }
}

// Windows XP knows no load flag of Vista's: it refuses the call outright,
// whatever the file, and loads nothing.  Vista and 7 load the module.
TEST(ModuleEditionTest, XpRefusesVistaLoadFlags) {
  // The second and fourth entries add a newer flag to LOAD_LIBRARY_AS_DATAFILE, which XP accepts
  // by itself (see the end of the loop). They show that one unknown flag is enough for a refusal.
  constexpr DWORD kVistaFlags[] = {LOAD_LIBRARY_AS_IMAGE_RESOURCE,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE,
                                   LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE};
  for (standin::Edition edition :
       {standin::Edition::kXp, standin::Edition::kVista, standin::Edition::kWin7}) {
    standin::MachineSettings settings;
    settings.edition = edition;
    // The edition is a setting of the machine, so each edition gets a new one, and the module must
    // be written again after it is built.
    standin::ScopedTestMachine machine(settings);
    ASSERT_TRUE(gdf_fixture::WriteModuleAt(kModulePath, kGdf));
    const long before = standin::LiveModuleCount();
    const bool xp = edition == standin::Edition::kXp;
    const std::string name = standin::EditionName(edition);
    for (DWORD flags : kVistaFlags) {
      // Clears the error of the previous pass, which on XP is the very code expected next and
      // would hide a call that failed to set it.
      SetLastError(ERROR_SUCCESS);
      HMODULE module = LoadLibraryExW(kModulePath, nullptr, flags);
      if (xp) {
        EXPECT_EQ(module, nullptr) << name << " flags " << flags;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << flags;
        // Refused before the file is looked for.
        EXPECT_EQ(LoadLibraryExW(W("C:\\Games\\missing.dll"), nullptr, flags), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << flags;
      } else {
        ASSERT_NE(module, nullptr) << name << " flags " << flags << " error " << GetLastError();
        EXPECT_EQ(ReadGdf(module), kGdf);
        EXPECT_TRUE(FreeLibrary(module));
      }
      // Holds on both branches: a refused call adds no module, and a successful load has been
      // freed by now.
      EXPECT_EQ(standin::LiveModuleCount(), before) << name;
    }
    // The form every edition accepts.
    HMODULE module = LoadLibraryExW(kModulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << name << " error " << GetLastError();
    EXPECT_EQ(ReadGdf(module), kGdf);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

// Runs the test body in another current directory, and comes back.
class CurrentDirectory {
 public:
  // The initialiser saves the old directory before the body changes it. If the folder does not
  // exist, current_path throws, the destructor never runs and the directory stays as it was.
  explicit CurrentDirectory(const std::string& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // The current directory belongs to the whole process, so without this later tests would resolve
  // relative paths from the wrong place.
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

TEST_F(ModuleTest, ResolvesRelativeNamesAgainstTheCurrentDirectory) {
  // A local of the test body, so the old directory is restored before TearDown runs and before the
  // fixture's machine is destroyed.
  CurrentDirectory inGames(HostPath(u"C:\\Games"));
  // The last two forms also lean on the current directory: "\Games\..." takes only its drive from
  // it, while "C:Test\..." is relative to the current directory of drive C, so from C:\Games it
  // means C:\Games\Test\game_gdf.dll.
  for (const WCHAR* path :
       {W("Test\\game_gdf.dll"), W("test/GAME_GDF.DLL"), W(".\\Test\\game_gdf.dll"),
        W("Test\\game_gdf"),  // ".dll" is the default extension
        W("\\Games\\Test\\game_gdf.dll"), W("C:Test\\game_gdf.dll")}) {
    HMODULE module = LoadLibraryW(path);
    ASSERT_NE(module, nullptr) << Label(path) << " error " << GetLastError();
    EXPECT_EQ(ReadGdf(module), kGdf);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST_F(ModuleTest, FailedLoadsSayWhyAndHoldNothing) {
  std::ofstream(HostPath(u"C:\\Games\\notpe.dll")) << "This is not a program, just some text.";
  // The temporary stream creates the file and closes it at the end of the statement, leaving zero
  // bytes.
  std::ofstream(HostPath(u"C:\\Games\\empty.dll"));
  {
    std::ifstream in(HostPath(kModulePath), std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    // Keeps the genuine start of a module but drops the rest, so this file gets past checks that
    // plain text fails. The written module must be longer than 700 bytes, since substr would
    // otherwise return all of it.
    std::ofstream(HostPath(u"C:\\Games\\cut.dll"), std::ios::binary) << whole.str().substr(0, 700);
  }
  {
    // Larger than the stand-in reads; sparse, so it costs no disk.
    const int fd = open(HostPath(u"C:\\Games\\huge.dll").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 256 << 20 is 268,435,456, so the file is one byte longer than 256 MiB. ftruncate extends it
    // without writing any data.
    ASSERT_EQ(ftruncate(fd, (256 << 20) + 1), 0);
    close(fd);
  }
  constexpr DWORD kDataFile = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
  // The flags matter only when ex is true; LoadLibraryW takes none. The rows show that the error
  // depends on the kind of load: a missing file gives ERROR_MOD_NOT_FOUND from a plain load
  // through either function, but ERROR_FILE_NOT_FOUND when loaded as data. An empty path likewise
  // gives ERROR_MOD_NOT_FOUND from LoadLibraryW and ERROR_INVALID_PARAMETER from the data load.
  struct Case {
    const WCHAR* path;
    bool ex;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {W("C:\\Games\\missing.dll"), false, 0, ERROR_MOD_NOT_FOUND},
      {W("C:\\Games\\missing.dll"), true, kDataFile, ERROR_FILE_NOT_FOUND},
      {W("C:\\Games\\missing.dll"), true, 0, ERROR_MOD_NOT_FOUND},
      {W("C:\\No\\Such\\Folder\\game_gdf.dll"), true, kDataFile, ERROR_FILE_NOT_FOUND},
      {W("Q:\\game_gdf.dll"), false, 0, ERROR_MOD_NOT_FOUND},
      {W("\\\\server\\share\\game_gdf.dll"), false, 0, ERROR_MOD_NOT_FOUND},
      {W("C:\\Games\\Test"), true, kDataFile, ERROR_ACCESS_DENIED},
      {W("C:\\Games\\notpe.dll"), false, 0, ERROR_BAD_EXE_FORMAT},
      {W("C:\\Games\\notpe.dll"), true, kDataFile, ERROR_BAD_EXE_FORMAT},
      {W("C:\\Games\\empty.dll"), true, kDataFile, ERROR_BAD_EXE_FORMAT},
      {W("C:\\Games\\cut.dll"), true, kDataFile, ERROR_BAD_EXE_FORMAT},
      {W("C:\\Games\\huge.dll"), true, kDataFile, ERROR_NOT_ENOUGH_MEMORY},
      {W(""), false, 0, ERROR_MOD_NOT_FOUND},
      {W(""), true, kDataFile, ERROR_INVALID_PARAMETER},
      {nullptr, false, 0, ERROR_INVALID_PARAMETER},
      {nullptr, true, kDataFile, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Without this, a row could pass on the code left by the row before, as neighbouring rows
    // often expect the same one.
    SetLastError(0);
    HMODULE module = c.ex ? LoadLibraryExW(c.path, nullptr, c.flags) : LoadLibraryW(c.path);
    EXPECT_EQ(module, nullptr) << Label(c.path);
    EXPECT_EQ(GetLastError(), c.error) << Label(c.path) << (c.ex ? " (Ex)" : "");
    // Checked after every row rather than only in TearDown, so that a module left behind is pinned
    // to the path that caused it.
    EXPECT_EQ(standin::LiveModuleCount(), modulesBefore_);
  }
  // The file handle argument is reserved.
  int reserved = 0;
  // The path and flags are ones that load elsewhere in these tests, so the refusal can only come
  // from the second argument.
  EXPECT_EQ(LoadLibraryExW(kModulePath, &reserved, kDataFile), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ModuleTest, ResourceLookupsFailAsOnWindows) {
  gdf_fixture::ModuleOptions text;
  // Only the type is changed; the name keeps its default, which the first row below finds as
  // "__GDF_XML".
  text.type = u"TEXT";
  ASSERT_TRUE(gdf_fixture::WriteModuleAt(W("C:\\Games\\text.dll"), kGdf, text));
  gdf_fixture::ModuleOptions numbered;
  // Type and name are both integer identifiers here, to be looked up either as MAKEINTRESOURCEW
  // values or in the "#number" form.
  numbered.type = 10;
  numbered.name = 7;
  ASSERT_TRUE(gdf_fixture::WriteModuleAt(W("C:\\Games\\numbered.dll"), "seven", numbered));
  HMODULE gdf = LoadLibraryW(kModulePath);
  HMODULE other = LoadLibraryW(W("C:\\Games\\text.dll"));
  HMODULE ids = LoadLibraryW(W("C:\\Games\\numbered.dll"));
  ASSERT_TRUE(gdf && other && ids);

  // "#7" means the integer 7, while "7" without the sign is a string name, so its type is found
  // but its name is not. "#70000" is above 65535, and "#-1" becomes 0xFFFFFFFF in 32-bit
  // arithmetic, so neither fits a 16-bit identifier and both are bad parameters rather than
  // missing resources.
  struct Case {
    HMODULE module;
    const WCHAR* name;
    const WCHAR* type;
    DWORD error;  // 0: found
  } cases[] = {
      {other, W("__GDF_XML"), W("TEXT"), 0},
      {other, W("__GDF_XML"), W("DATA"), ERROR_RESOURCE_TYPE_NOT_FOUND},  // another type
      {ids, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(10), 0},
      {ids, W("#7"), W("#10"), 0},
      {ids, W("7"), W("#10"), ERROR_RESOURCE_NAME_NOT_FOUND},
      {ids, W("#7"), W("#70000"), ERROR_INVALID_PARAMETER},
      {ids, W("#-1"), W("#10"), ERROR_INVALID_PARAMETER},
      {nullptr, W("__GDF_XML"), W("DATA"), ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  // (The GDF's own lookups, resource_cases::kGdfLookups, are the conformance
  // program's.)
  // FindResourceExW given the neutral language answers each alike (its
  // arguments in its own order: type before name).
  for (const Case& c : cases) {
    // Language 0 is the neutral one, for which both functions must give the same result and the
    // same error code.
    for (const bool ex : {false, true}) {
      SetLastError(0);
      HRSRC info = ex ? FindResourceExW(c.module, c.type, c.name, 0)
                      : FindResourceW(c.module, c.name, c.type);
      const std::string label = Label(c.name) + (ex ? " (Ex)" : "");
      if (c.error == 0) {
        EXPECT_NE(info, nullptr) << label << " error " << GetLastError();
      } else {
        EXPECT_EQ(info, nullptr) << label;
        EXPECT_EQ(GetLastError(), c.error) << label;
      }
    }
  }
  HRSRC seven = FindResourceW(ids, W("#7"), W("#10"));
  ASSERT_NE(seven, nullptr);
  // Five bytes for the five letters: no terminator is counted or stored, which is why the next
  // check builds its string with an explicit length.
  EXPECT_EQ(SizeofResource(ids, seven), 5u);
  EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(ids, seven))), 5),
            "seven");

  // An information handle belongs to its own module only.
  EXPECT_EQ(LoadResource(gdf, seven), nullptr);
  // Both modules are still loaded here, so the refusal is about the pairing of module and handle,
  // not about a dead module.
  EXPECT_EQ(SizeofResource(gdf, seven), 0u);
  EXPECT_EQ(LoadResource(gdf, nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
  SetLastError(0);
  // The resource handle is valid for another module, so the error checked next comes from the null
  // module.
  EXPECT_EQ(LoadResource(nullptr, seven), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));

  EXPECT_TRUE(FreeLibrary(gdf));
  EXPECT_TRUE(FreeLibrary(other));
  EXPECT_TRUE(FreeLibrary(ids));
}

// The text of a resource found, or a marker of what went wrong.
std::string ResourceText(HMODULE module, HRSRC info) {
  // Reads the last error itself, so it has to be called straight after the lookup, before another
  // API call can replace the code.
  if (!info) return "<not found: error " + std::to_string(GetLastError()) + ">";
  const void* bytes = LockResource(LoadResource(module, info));
  const DWORD size = SizeofResource(module, info);
  if (!bytes || size == 0) return "<unreadable>";
  return std::string(static_cast<const char*>(bytes), size);
}

// Stored as the data of each language's entry, so the text read back tells which entry was chosen:
// 0x0409 gives "language 1033".
std::string LanguageText(WORD language) { return "language " + std::to_string(language); }

// Which of a resource's languages FindResourceExW takes (and FindResourceW,
// which answers as FindResourceExW given the neutral language), for the
// machine's user: tools/languages/resource_languages.h gives the order.
// Each row as Wine 8 answers for a module of these languages.
TEST(ModuleLanguageTest, TakesTheLanguageAsWindowsLoaderDoes) {
  // The low 10 bits of a language ID are the primary language and the bits above are the
  // sublanguage. German (Austria) is 0x0C07, and its low 10 bits give 0x0007, the plain German
  // that the rows treat as its parent.
  constexpr WORD kEnUs = 0x0409, kEnGb = 0x0809, kDe = 0x0007, kDeDe = 0x0407, kDeAt = 0x0C07;
  constexpr WORD kDeCh = 0x0807, kFrFr = 0x040C, kJaJp = 0x0411;
  // These two come to 0x0400 and 0x0800. As a request they stand for a default language, but some
  // rows also store 0x0400 in the module as an ordinary entry ID.
  constexpr WORD kUserDefault = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
  constexpr WORD kSystemDefault = MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT);
  constexpr std::optional<WORD> kNone;  // ERROR_RESOURCE_LANG_NOT_FOUND
  // In the row {kDe, kEnUs, kFrFr} for a kDeAt user asking 0, the module lacks 0x0C07 but has its
  // parent 0x0007, which is taken ahead of US English. In {kDeCh, kFrFr} nothing matches, so the
  // first entry wins; 0x040C sorts before 0x0807, so that is French whatever the order in the row.
  struct Case {
    std::vector<WORD> module;  // the resource's languages
    WORD user;                 // the machine's language
    WORD requested;            // FindResourceExW's language
    std::optional<WORD> taken;
  } cases[] = {
      // The neutral language asked: the loader's order.
      {{0}, kEnUs, 0, 0},
      {{0, kEnUs}, kEnUs, 0, 0},  // neutral before the user's own
      {{kDeDe}, kEnUs, 0, kDeDe},
      {{kDeDe, kEnUs}, kDeDe, 0, kDeDe},
      {{kDeDe, kEnUs}, kDeAt, 0, kEnUs},  // no step to a sibling, but to US English
      {{kDeDe, kEnUs}, kJaJp, 0, kEnUs},
      {{kDe, kEnUs, kFrFr}, kDeAt, 0, kDe},  // the parent before US English
      {{kDe, kEnUs, kFrFr}, kFrFr, 0, kFrFr},
      {{kDeDe, kDeAt}, kEnUs, 0, kDeDe},  // else the first the module lists
      {{kDeDe, kEnGb}, kEnUs, 0, kDeDe},  // not another English
      {{kDeCh, kFrFr}, kDeAt, 0, kFrFr},  // listed by ID: fr-FR first
      // The user's or the system's default: that language, else the loader's.
      {{kDeDe, kEnUs}, kDeDe, kUserDefault, kDeDe},
      {{kUserDefault, kEnUs}, kEnUs, kUserDefault, kUserDefault},
      {{kUserDefault, kEnUs}, kEnUs, 0, kEnUs},
      {{kUserDefault, kEnUs}, kEnUs, kSystemDefault, kEnUs},
      {{kDeDe, kFrFr}, kEnUs, kUserDefault, kDeDe},
      // A language of its own: it, its parent, the neutral one; nothing else.
      {{kDeDe}, kEnUs, kDeDe, kDeDe},
      {{kDeDe}, kDeDe, kEnUs, kNone},
      {{0, kEnUs}, kDeDe, kEnUs, kEnUs},
      {{0, kEnUs}, kEnUs, kDeDe, 0},
      {{kDe, kEnUs, kFrFr}, kEnUs, kDeAt, kDe},
      {{kDeDe, kDeAt}, kDeAt, kDeCh, kNone},
      {{kDeDe, kEnUs}, kDeDe, kFrFr, kNone},  // neither the user's nor US English
      {{kUserDefault, kDeDe}, kEnUs, kEnUs, kNone},
  };
  for (const Case& c : cases) {
    std::ostringstream label;
    label << std::hex << "user " << c.user << ", asked " << c.requested << ", module of";
    for (WORD language : c.module) label << " " << language;
    standin::MachineSettings settings;
    settings.language = c.user;
    // The user's language is a machine setting, so each row needs a machine of its own, and its
    // module is written after that machine is built.
    standin::ScopedTestMachine machine(settings);
    std::vector<pe_writer::ResourceEntry> entries;
    for (WORD language : c.module) {
      // The entries share type and name and differ only in language and text, so the lookup has
      // nothing but the language to decide by.
      entries.push_back({u"DATA", u"__GDF_XML", LanguageText(language), language});
    }
    ASSERT_TRUE(gdf_fixture::WriteResourcesAt(kModulePath, entries)) << label.str();
    HMODULE module = LoadLibraryExW(kModulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << label.str();

    SetLastError(0);
    HRSRC info = FindResourceExW(module, W("DATA"), W("__GDF_XML"), c.requested);
    if (c.taken) {
      // If nothing was found, ResourceText returns the error code as text, so a mismatch also
      // shows why.
      EXPECT_EQ(ResourceText(module, info), LanguageText(*c.taken)) << label.str();
    } else {
      EXPECT_EQ(info, nullptr) << label.str();
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND)) << label.str();
    }
    if (c.requested == 0) {
      // FindResourceW has no language argument, so the two are comparable only for a neutral
      // request. The handles themselves are compared, not just the text.
      EXPECT_EQ(FindResourceW(module, W("__GDF_XML"), W("DATA")), info) << label.str();
    }
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST_F(ModuleTest, FreeLibraryReleasesEachLoadOnce) {
  // Two loads of one file count as two modules, and each needs its own FreeLibrary. The test does
  // not require the two handles to differ.
  HMODULE first = LoadLibraryW(kModulePath);
  HMODULE second = LoadLibraryW(kModulePath);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(standin::LiveModuleCount(), modulesBefore_ + 2);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(ReadGdf(second), kGdf);  // the other load is untouched
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(standin::LiveModuleCount(), modulesBefore_);

  EXPECT_FALSE(FreeLibrary(second));  // already freed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A null handle is told apart from one that was valid once: the error is ERROR_INVALID_HANDLE
  // rather than ERROR_MOD_NOT_FOUND.
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ModuleTest, EveryFunctionTakesItsFault) {
  // Each row pairs the name a fault is armed under with the marker expected when that call fails,
  // so a fault that hits the wrong step shows up as the wrong marker.
  struct Case {
    const char* site;
    std::string failedStep;
  } cases[] = {
      {"LoadLibraryW", "<LoadLibraryW>"},     {"FindResourceW", "<FindResourceW>"},
      {"LoadResource", "<LoadResource>"},     {"LockResource", "<LockResource>"},
      {"SizeofResource", "<SizeofResource>"},
  };
  for (const Case& c : cases) {
    // HRESULT_FROM_WIN32 keeps the Win32 code in the low 16 bits (error 5 becomes 0x80070005), and
    // the failing call must give that code back through GetLastError.
    standin::InjectFault(c.site, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    SetLastError(0);
    HMODULE module = LoadLibraryW(kModulePath);
    // When the load itself takes the fault there is no module to read, so its marker is supplied
    // here.
    const std::string read = module ? ReadGdf(module) : "<LoadLibraryW>";
    EXPECT_EQ(read, c.failedStep) << c.site;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.site;
    // One fault armed, one call failed: the next sequence succeeds.
    HMODULE again = LoadLibraryW(kModulePath);
    EXPECT_EQ(ReadGdf(again), kGdf) << c.site;
    // Null only in the LoadLibraryW row. In the others the load succeeded and a later step failed,
    // so the module still has to be freed.
    if (module) {
      EXPECT_TRUE(FreeLibrary(module));
    }
    EXPECT_TRUE(FreeLibrary(again));
  }

  constexpr DWORD kDataFile = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
  standin::InjectOutOfMemory("LoadLibraryExW");
  EXPECT_EQ(LoadLibraryExW(kModulePath, nullptr, kDataFile), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

  // A fault without a Win32 code gives the function's usual error.
  standin::InjectFault("LoadLibraryExW", E_FAIL);
  // E_FAIL is 0x80004005, which is not in the Win32 facility, so there is no code in it to pass
  // on.
  EXPECT_EQ(LoadLibraryExW(kModulePath, nullptr, kDataFile), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  HMODULE module = LoadLibraryExW(kModulePath, nullptr, kDataFile);
  ASSERT_NE(module, nullptr);
  standin::InjectFault("FreeLibrary", E_FAIL);
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(standin::LiveModuleCount(), modulesBefore_ + 1);  // still loaded
  // The same handle works again: a failed FreeLibrary must leave the module loaded and its handle
  // valid.
  EXPECT_TRUE(FreeLibrary(module));

  // FindResourceExW has a site of its own: FindResourceW is not hit.
  module = LoadLibraryW(kModulePath);
  standin::InjectFault("FindResourceExW", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  // ReadGdf looks up through FindResourceW, so the armed fault is still waiting afterwards. The
  // next FindResourceExW call takes it and the one after that succeeds.
  EXPECT_EQ(ReadGdf(module), kGdf);
  EXPECT_EQ(FindResourceExW(module, W("DATA"), W("__GDF_XML"), 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_NE(FindResourceExW(module, W("DATA"), W("__GDF_XML"), 0), nullptr);
  standin::InjectFault("FindResourceExW", E_FAIL);
  EXPECT_EQ(FindResourceExW(module, W("DATA"), W("__GDF_XML"), 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));

  // A fault armed to skip calls waits for its turn.
  standin::InjectFault("FindResourceW", HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND), 1, 1);
  module = LoadLibraryW(kModulePath);
  // The first read uses up the skipped call and succeeds; the second one meets the fault.
  EXPECT_EQ(ReadGdf(module), kGdf);
  EXPECT_EQ(ReadGdf(module), "<FindResourceW>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, TracesEachCall) {
  const std::string trace = machine_.folder() + "/trace.log";
  standin::SetTraceFile(trace);
  HMODULE module = LoadLibraryExW(kModulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_EQ(ReadGdf(module), kGdf);
  EXPECT_NE(FindResourceExW(module, W("DATA"), W("__GDF_XML"), 0x0407), nullptr);  // neutral
  FreeLibrary(module);
  EXPECT_EQ(LoadLibraryW(W("C:\\Games\\missing.dll")), nullptr);
  standin::SetTraceFile("");

  std::ifstream in(trace);
  std::string line;
  std::vector<std::string> functions;
  bool exArguments = false;  // FindResourceExW's, in its order, the language in hexadecimal
  while (std::getline(in, line)) {
    if (line.find("FindResourceExW(") != std::string::npos) {
      // Stays false if no such line is ever seen, so the check after the loop catches a missing
      // line, while the one below catches wrong arguments.
      exArguments = line.find("L\"DATA\", L\"__GDF_XML\", 0x407)") != std::string::npos;
      EXPECT_TRUE(exArguments) << line;
    }
    const std::size_t space = line.find(' ');
    const std::size_t paren = line.find('(');
    if (space != std::string::npos && paren != std::string::npos && paren > space) {
      // The name lies between the first space and the first parenthesis. In "x LoadLibraryExW("
      // these are at 1 and 16, so 14 characters are taken from position 2.
      const std::string function = line.substr(space + 1, paren - space - 1);
      // The test does not call this function itself, so its lines are dropped to leave only the
      // calls made above.
      if (function != "GetCurrentDirectoryW") functions.push_back(function);
    }
  }
  // Comparing whole lists checks the order too, and that nothing is traced twice. The failed
  // LoadLibraryW must appear like the successful calls.
  EXPECT_EQ(functions, (std::vector<std::string>{
                           "LoadLibraryExW", "FindResourceW", "LoadResource", "LockResource",
                           "SizeofResource", "FindResourceExW", "FreeLibrary", "LoadLibraryW"}));
  EXPECT_TRUE(exArguments);
}

}  // namespace
