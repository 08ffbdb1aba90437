/*
 * Runs SHGetFolderPathW, SHCreateDirectoryExW and SHFileOperationW on a simulated machine and
 * checks each outcome by the code returned and, where files matter, by what std::filesystem finds
 * on the host. The machine has to be set up before DriveCFolder or Host is asked for a path, since
 * both answer for its drive C. InjectFault arms a failure for one call of the named function; the
 * call after it works normally again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tests/conformance/special_folders_cases.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

MachineSettings WithUser(const std::string& user) {
  MachineSettings settings;
  settings.user = user;
  return settings;
}

// A failed conversion is reported with EXPECT_TRUE because the ASSERT macros cannot be used in a
// function that returns a value; the caller then goes on with whatever path it got.
fs::path Host(std::u16string_view windowsPath) {
  std::string host;
  EXPECT_TRUE(WindowsToHostPath(windowsPath, &host)) << Utf16ToUtf8(windowsPath);
  return host;
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next call looks at it. Missing folders are not created, so the parent has to exist.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Where each folder is, and that it is there, is the conformance program's
// (special_folders_cases::kFolders); here, that the profile's folders carry
// the user's name, whatever its script.
TEST(SHGetFolderPathWTest, ProfileFoldersCarryTheUsersName) {
  // The two escaped bytes are one letter in UTF-8 and become the single unit U+00EB in the Windows
  // path.
  ScopedTestMachine machine(WithUser("Zo\xC3\xAB"));
  for (const int csidl : {CSIDL_APPDATA, CSIDL_PERSONAL}) {
    SCOPED_TRACE(csidl);
    // The "#" makes an untouched buffer show up as a wrong path.
    WCHAR path[MAX_PATH] = u"#";
    EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::u16string_view(path).substr(0, 13), u"C:\\users\\Zo\u00EB\\");
    EXPECT_TRUE(fs::is_directory(Host(path)));
    // Converting to the host and back has to give the same text, letter case included.
    EXPECT_EQ(HostToWindowsPath(Host(path).string()), path);
  }
}

// A 32-bit process on 64-bit Windows gets the 32-bit programs' folders;
// the others are the same for both.
TEST(SHGetFolderPathWTest, Wow64ProcessGetsThe32BitFolders) {
  MachineSettings settings;
  settings.wow64 = true;
  ScopedTestMachine machine(settings);
  const struct {
    int csidl;
    const char16_t* path;
  } cases[] = {
      {CSIDL_PROGRAM_FILES, u"C:\\Program Files (x86)"},
      {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files (x86)\\Common Files"},
      {CSIDL_SYSTEM, u"C:\\Windows\\SysWOW64"},
      {CSIDL_WINDOWS, u"C:\\Windows"},
      {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csidl);
    WCHAR path[MAX_PATH] = u"#";
    EXPECT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    // The view makes this compare the text; two bare character pointers would compare addresses.
    EXPECT_EQ(std::u16string_view(path), c.path);
    EXPECT_TRUE(fs::is_directory(Host(path)));
  }
}

TEST(SHGetFolderPathWTest, MissingFolderIsCreatedOnlyWhenAsked) {
  ScopedTestMachine machine;
  const fs::path documents = fs::path(DriveCFolder()) / "users" / "Public" / "Documents";
  fs::remove_all(documents);
  WCHAR path[MAX_PATH] = u"#";

  // The path is known but the folder is gone, so the call fails, empties the buffer and creates
  // nothing.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(fs::exists(documents));

  // With CSIDL_FLAG_DONT_VERIFY the disk is not consulted: the path comes back although the folder
  // is still missing.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_DONT_VERIFY, nullptr,
                             SHGFP_TYPE_CURRENT, path),
            S_OK);
  EXPECT_EQ(std::u16string_view(path), u"C:\\users\\Public\\Documents");
  EXPECT_FALSE(fs::exists(documents));

  fs::remove_all(documents.parent_path());  // the parent goes too
  // Creation has to climb here: the first attempt at Documents finds no parent, so Public is made
  // and then Documents is tried again.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, nullptr,
                             SHGFP_TYPE_CURRENT, path),
            S_OK);
  EXPECT_EQ(std::u16string_view(path), u"C:\\users\\Public\\Documents");
  EXPECT_TRUE(fs::is_directory(documents));
}

TEST(SHGetFolderPathWTest, RefusesWhatItDoesNotKnow) {
  ScopedTestMachine machine;
  WCHAR path[MAX_PATH] = u"#";
  // Windows knows the last two; the system never asks for them.
  for (int csidl : {special_folders_cases::kUnknown, 0x2A /* CSIDL_PROGRAM_FILESX86 */,
                    0x28 /* CSIDL_PROFILE */}) {
    EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
    EXPECT_EQ(path[0], 0);
  }
  // The flags are refused because 7 is above SHGFP_TYPE_DEFAULT, although the folder itself is
  // known.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 7, path), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, nullptr),
            E_INVALIDARG);

  // This function hands back the armed HRESULT unchanged, where the two others turn it into a
  // Win32 code.
  InjectFault("SHGetFolderPathW", E_ACCESSDENIED);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path),
            E_ACCESSDENIED);
  EXPECT_EQ(path[0], 0);
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path),
            S_OK);
}

TEST(SHCreateDirectoryExWTest, CreatesEveryMissingParent) {
  ScopedTestMachine machine;
  // The last component is a backslash and the digit 0, a folder named "0", not a terminating NUL.
  const char16_t* path = u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer\\{ID}\\PlayTasks\\0";
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, path, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(Host(path)));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, path, nullptr), ERROR_ALREADY_EXISTS);

  // Existing folders are reused whatever the letter case.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"c:\\PROGRAMDATA\\microsoft\\New\\", nullptr),
            ERROR_SUCCESS);
  // The host path is spelled as the first call left it, so finding New here shows that the
  // differently cased request went into the same folders.
  EXPECT_TRUE(fs::is_directory(fs::path(DriveCFolder()) / "ProgramData" / "Microsoft" / "New"));
  EXPECT_FALSE(fs::exists(fs::path(DriveCFolder()) / "PROGRAMDATA"));
}

TEST(SHCreateDirectoryExWTest, ReportsWhatStandsInTheWay) {
  ScopedTestMachine machine;
  const fs::path data = fs::path(DriveCFolder()) / "ProgramData";
  WriteFile(data / "file", "x");

  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative\\folder", nullptr), ERROR_BAD_PATHNAME);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:relative", nullptr), ERROR_BAD_PATHNAME);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"", nullptr), ERROR_BAD_PATHNAME);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, nullptr, nullptr), ERROR_BAD_PATHNAME);
  // The parent is a file: it answers ERROR_ALREADY_EXISTS, which passes as a parent that is there,
  // and the second attempt at "sub" then reports the path as not found.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\ProgramData\\file\\sub", nullptr),
            ERROR_PATH_NOT_FOUND);
  // A file in the way gives the same code as an existing folder, so this code alone does not prove
  // that a folder is there.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\ProgramData\\file", nullptr), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(fs::is_regular_file(data / "file"));
  // The parent is the bare drive "Q:", where the climb stops and the first error is returned.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"Q:\\x", nullptr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"\\\\server\\share\\x", nullptr), ERROR_BAD_NETPATH);

  // Folder paths end at 248 units.
  std::u16string longPath = u"C:\\ProgramData\\";
  // The prefix has 15 units, so 233 are added to reach 248, which is MAX_PATH less 12. One more
  // unit is refused before the disk is touched.
  longPath += std::u16string(248 - longPath.size(), u'x');
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (longPath + u"y").c_str(), nullptr),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, longPath.c_str(), nullptr), ERROR_SUCCESS);

  if (geteuid() != 0) {  // the superuser passes every permission check
    fs::create_directories(data / "locked");
    // Without write permission the folder can be entered but nothing can be made in it: "b" lacks
    // its parent, creating "a" is denied, and that error is passed up.
    fs::permissions(data / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\ProgramData\\locked\\a\\b", nullptr),
              ERROR_ACCESS_DENIED);
    fs::permissions(data / "locked", fs::perms::owner_all);
  }

  InjectFault("SHCreateDirectoryExW", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\ProgramData\\a", nullptr), ERROR_ACCESS_DENIED);
  // E_FAIL carries no Win32 code, so ERROR_GEN_FAILURE stands in for it; the armed result above
  // carries one, which is unpacked.
  InjectFault("SHCreateDirectoryExW", E_FAIL);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\ProgramData\\a", nullptr), ERROR_GEN_FAILURE);
  EXPECT_FALSE(fs::exists(data / "a"));
}

// A deletion request as the system makes it: one list, two terminators.
int Delete(const std::u16string& list, BOOL* aborted = nullptr) {
  // The appended NUL ends the last path and the one c_str() guarantees ends the list. With only
  // one, SHFileOperationW would step past the end of the string looking for another path.
  const std::u16string terminated = list + u'\0';
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = terminated.c_str();
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  // Neither TRUE nor FALSE, so a test can tell that the call really reset the field.
  operation.fAnyOperationsAborted = 7;
  const int result = SHFileOperationW(&operation);
  if (aborted) *aborted = operation.fAnyOperationsAborted;
  return result;
}

// Each test starts with a folder Games\Game that holds a file at its top and another two folders
// down, so a deletion has to recurse.
class SHFileOperationWTest : public testing::Test {
 protected:
  SHFileOperationWTest() : games_(fs::path(DriveCFolder()) / "Games") {
    fs::create_directories(games_ / "Game" / "Data" / "Deep");
    WriteFile(games_ / "Game" / "game.exe", "MZ");
    WriteFile(games_ / "Game" / "Data" / "Deep" / "level.dat", "1");
  }

  // Has to stay declared before games_: members are initialized in this order, and games_ asks for
  // the machine's drive C.
  ScopedTestMachine machine_;
  fs::path games_;
};

TEST_F(SHFileOperationWTest, DeletesATree) {
  BOOL aborted;
  EXPECT_EQ(Delete(u"C:\\games\\GAME", &aborted), 0);
  EXPECT_EQ(aborted, FALSE);
  EXPECT_FALSE(fs::exists(games_ / "Game"));
  EXPECT_TRUE(fs::is_directory(games_));

  WriteFile(games_ / "one.txt", "1");
  EXPECT_EQ(Delete(u"C:\\Games\\one.txt"), 0);
  EXPECT_FALSE(fs::exists(games_ / "one.txt"));
}

TEST_F(SHFileOperationWTest, StopsAtTheFirstMissingPath) {
  BOOL aborted;
  EXPECT_EQ(Delete(u"C:\\Games\\Missing", &aborted), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(aborted, FALSE);

  fs::create_directories(games_ / "Other");
  // The separating NUL is added as a string of its own, because a literal converted to a string
  // would end at the first NUL.
  EXPECT_EQ(Delete(u"C:\\Games\\Missing" + std::u16string(1, u'\0') + u"C:\\Games\\Other"),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(fs::exists(games_ / "Other"));
  // In the reverse order Other is already gone when the missing path fails; nothing is rolled
  // back.
  EXPECT_EQ(Delete(u"C:\\Games\\Other" + std::u16string(1, u'\0') + u"C:\\Games\\Missing"),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(games_ / "Other"));
  EXPECT_EQ(Delete(u"C:\\Nowhere\\At\\All"), ERROR_FILE_NOT_FOUND);
}

TEST_F(SHFileOperationWTest, RemovesSymbolicLinksNotWhatTheyPointTo) {
  // Lies beside Game, not in it, so it can be lost only if a link is followed.
  const fs::path outside = games_ / "Outside";
  fs::create_directories(outside);
  WriteFile(outside / "keep.txt", "keep");
  fs::create_directory_symlink(outside, games_ / "Game" / "Data" / "link");
  fs::create_symlink(outside / "keep.txt", games_ / "Game" / "file-link");

  EXPECT_EQ(Delete(u"C:\\Games\\Game"), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(games_ / "Game")));
  EXPECT_TRUE(fs::is_regular_file(outside / "keep.txt"));

  // A link named directly goes, its target stays.
  fs::create_directory_symlink(outside, games_ / "direct");
  EXPECT_EQ(Delete(u"C:\\Games\\direct"), 0);
  // symlink_status looks at the link itself, so a link left behind would be seen even if its
  // target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(games_ / "direct")));
  EXPECT_TRUE(fs::is_regular_file(outside / "keep.txt"));
}

TEST_F(SHFileOperationWTest, RefusesRelativePathsAndRoots) {
  const fs::path previous = fs::current_path();
  // From here "Game" names a real folder for the host, so resolving it against the current
  // directory would delete the tree. The directory belongs to the whole process and is put back
  // before the checks go on.
  fs::current_path(games_);
  EXPECT_NE(Delete(u"Game"), 0);
  EXPECT_NE(Delete(u"C:Game"), 0);
  fs::current_path(previous);
  EXPECT_TRUE(fs::exists(games_ / "Game" / "game.exe"));

  EXPECT_NE(Delete(u"C:\\"), 0);
  // This and the next path count as the root only once resolved, so the refusal cannot rest on the
  // text as given.
  EXPECT_NE(Delete(u"c:\\Games\\.."), 0);
  EXPECT_NE(Delete(u"C:\\Games\\..\\..\\.."), 0);
  EXPECT_TRUE(fs::exists(games_ / "Game" / "game.exe"));

  SHFILEOPSTRUCTW copy = {};
  // The written NUL and the literal's own one make the two terminators, so the request is refused
  // for its function and not for its list.
  const char16_t from[] = u"C:\\Games\\Game\0";
  copy.wFunc = FO_COPY;
  copy.pFrom = from;
  EXPECT_NE(SHFileOperationW(&copy), 0);
  EXPECT_NE(SHFileOperationW(nullptr), 0);
  EXPECT_TRUE(fs::exists(games_ / "Game" / "game.exe"));
}

TEST_F(SHFileOperationWTest, ArmedFaultDeletesNothing) {
  InjectFault("SHFileOperationW", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Delete(u"C:\\Games\\Game"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::exists(games_ / "Game" / "game.exe"));
  // The same request now succeeds, which shows that the armed fault alone stopped the first one.
  EXPECT_EQ(Delete(u"C:\\Games\\Game"), 0);
}

}  // namespace
}  // namespace standin
