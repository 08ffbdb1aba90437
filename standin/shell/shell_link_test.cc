/*
 * Tests shell links at two levels. The first group passes byte strings straight to WriteShellLink
 * and ReadShellLink: round trips, fixed header values, damaged input, and files built by hand or
 * by another shell. The second group creates the COM object with CoCreateInstance on a scoped test
 * machine, saves and loads real files under its drive C folder, and checks result codes, file
 * replacement and armed faults. The fixture sets up the folders first and counts live objects
 * last, so a test that keeps a reference fails even when its own checks pass.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/machine.h"
#include "standin/shell/lnk_file.h"
#include "standin/testing/test_controls.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string, which ReadShellLink refuses, so callers notice it at their own ASSERT_TRUE.
std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Uses EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a
// value. A failed conversion is reported with the Windows path, and the test goes on.
fs::path Host(std::u16string_view windowsPath) {
  std::string host;
  EXPECT_TRUE(WindowsToHostPath(windowsPath, &host)) << Utf16ToUtf8(windowsPath);
  return host;
}

// Reads a little-endian value by starting at the highest byte: 4C 00 00 00 gives 0x4C. The cast to
// unsigned char stops bytes of 0x80 and above from being sign-extended over the bits already
// gathered. The caller must make sure that four bytes exist at `at`.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// --- The file format --------------------------------------------------------

struct LinkCase {
  const char* name;
  ShellLinkData link;
};

// An absent text (nullopt) and an empty one (u"") are different values, and the cases hold both so
// that the difference must survive the file. The unicode case includes a surrogate pair, one
// character stored as two UTF-16 units.
std::vector<LinkCase> LinkCases() {
  return {
      {"file task", {u"C:\\Games\\Bin\\game.exe", u"-fullscreen \"a b\"", u"C:\\Games\\Bin\\"}},
      {"url", {u"http://example.com/support?id=1", std::nullopt, std::nullopt}},
      {"empty arguments", {u"C:\\Games\\game.exe", u"", u"C:\\Games\\"}},
      {"empty target", {u"", std::nullopt, std::nullopt}},
      {"unicode", {u"C:\\Spi\u00E9le\\\x20AC\\\xD83C\xDFAE.exe", u"\u00FC", u"C:\\Spi\u00E9le\\"}},
  };
}

TEST(LnkFileTest, WhatIsWrittenReadsBack) {
  for (const LinkCase& c : LinkCases()) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    ASSERT_TRUE(WriteShellLink(c.link, &bytes));
    // Filled with junk so that a reader which merely skips absent texts fails: for the "url" case,
    // arguments and working directory must be reset to nullopt.
    ShellLinkData read{u"junk", u"junk", u"junk"};
    ASSERT_TRUE(ReadShellLink(bytes, &read));
    EXPECT_EQ(read.target, c.link.target);
    EXPECT_EQ(read.arguments, c.link.arguments);
    EXPECT_EQ(read.workingDirectory, c.link.workingDirectory);
  }
}

TEST(LnkFileTest, HeaderAndFlagsFollowTheFormat) {
  std::string bytes;
  ASSERT_TRUE(WriteShellLink({u"C:\\x.exe", u"-a", u"C:\\"}, &bytes));
  // The header gives its own size, 0x4C. With no item ID list announced, the LinkInfo starts right
  // there, which is why the offsets below are written as 0x4C plus something.
  EXPECT_EQ(U32At(bytes, 0), 0x4Cu);
  // CLSID_ShellLink as it lies in memory: the first field, 0x00021401, is little-endian and so
  // begins 01 14 02 00, while the last eight bytes keep their written order.
  const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  EXPECT_EQ(bytes.substr(4, 16), std::string(reinterpret_cast<const char*>(clsid), 16));
  // IsUnicode, HasLinkInfo, HasWorkingDir, HasArguments.
  EXPECT_EQ(U32At(bytes, 0x14), 0x80u | 0x02u | 0x10u | 0x20u);
  EXPECT_EQ(U32At(bytes, 0x3C), 1u);  // SW_SHOWNORMAL
  // LinkInfo follows the header: volume and local base path, with the
  // Unicode offsets.
  EXPECT_EQ(U32At(bytes, 0x4C + 4), 0x24u);
  EXPECT_EQ(U32At(bytes, 0x4C + 8), 1u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));  // terminal block

  // An empty target writes no LinkInfo, and absent texts write no strings. Only the IsUnicode flag
  // is left, and the file is the 0x4C-byte header plus the 4-byte terminal block, 80 bytes.
  ASSERT_TRUE(WriteShellLink({u"", std::nullopt, std::nullopt}, &bytes));
  EXPECT_EQ(U32At(bytes, 0x14), 0x80u);
  EXPECT_EQ(bytes.size(), 0x4Cu + 4);

  // Texts the format cannot hold.
  EXPECT_FALSE(WriteShellLink({std::u16string(u"a\0b", 3), std::nullopt, std::nullopt}, &bytes));
  // A text is stored behind a 16-bit character count, so 0xFFFF units is the longest that fits and
  // 0x10000 is one too many.
  EXPECT_FALSE(WriteShellLink({u"x", std::u16string(0x10000, u'a'), std::nullopt}, &bytes));
  EXPECT_TRUE(WriteShellLink({u"x", std::u16string(0xFFFF, u'a'), std::nullopt}, &bytes));
}

TEST(LnkFileTest, ReaderRefusesDamagedFiles) {
  std::string good;
  ASSERT_TRUE(WriteShellLink({u"C:\\Games\\game.exe", u"-a", u"C:\\Games\\"}, &good));
  ShellLinkData read;
  ASSERT_TRUE(ReadShellLink(good, &read));

  // Every cut before the terminal block loses a part the flags announce.
  for (std::size_t size = 0; size + 4 < good.size(); ++size) {
    // The longest cut tried is good.size() - 5 bytes, which drops the terminal block and the last
    // byte of the working directory. A file that lacks only its terminal block is outside this
    // check.
    EXPECT_FALSE(ReadShellLink(std::string_view(good).substr(0, size), &read)) << size;
  }

  // Returns a copy of the good file with four bytes at `at` overwritten in little-endian order, so
  // each case below has just one wrong field and a refusal can be put down to it.
  const auto damaged = [&](std::size_t at, std::uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  const std::size_t info = 0x4C;
  EXPECT_FALSE(ReadShellLink(damaged(0, 0x4D), &read));            // header size
  EXPECT_FALSE(ReadShellLink(damaged(4, 0x00021402), &read));      // class
  // A size near the 32-bit limit tests the bounds check itself: 0x4C + 0xFFFFFFF0 wraps to 0x3C in
  // 32 bits, which would look like a position inside the file.
  EXPECT_FALSE(ReadShellLink(damaged(info, 0xFFFFFFF0u), &read));  // LinkInfo size
  // Eight bytes cannot even hold the LinkInfo's own 0x24-byte header.
  EXPECT_FALSE(ReadShellLink(damaged(info, 8), &read));
  EXPECT_FALSE(ReadShellLink(damaged(info + 4, 0x1000), &read));          // its header size
  EXPECT_FALSE(ReadShellLink(damaged(info + 0x10, 0xFFFFFFFFu), &read));  // local base path
  // The largest positive signed 32-bit value, so the offset is out of range whether it is treated
  // as signed or unsigned.
  EXPECT_FALSE(ReadShellLink(damaged(info + 0x1C, 0x7FFFFFFFu), &read));  // its Unicode form
  // A base path that runs to the end of the LinkInfo without a terminator.
  EXPECT_FALSE(ReadShellLink(damaged(info + 0x1C, U32At(good, info) - 1), &read));
  // The link target ID list it does not announce, then one it does.
  std::string withIdList = damaged(0x14, U32At(good, 0x14) | 0x01);
  // The flag now announces a list but none was inserted, so the start of the LinkInfo stands where
  // the list's size is expected.
  EXPECT_FALSE(ReadShellLink(withIdList, &read));
  // A list size of 4 in little-endian order, then four bytes of content. The length 6 is passed
  // explicitly because the literal contains a zero byte that would otherwise end the string. The
  // content is no real item, so the reader has to step over the list by its size and still find
  // the target in the LinkInfo.
  withIdList.insert(0x4C, std::string("\x04\x00\xAA\xBB\xCC\xDD", 6));
  ASSERT_TRUE(ReadShellLink(withIdList, &read));
  EXPECT_EQ(read.target, u"C:\\Games\\game.exe");
}

TEST(LnkFileTest, ReadsAnsiAndNetworkForms) {
  // Built by hand: ANSI strings (IsUnicode clear), and a LinkInfo that
  // names a share with a common path suffix, without Unicode offsets.
  std::string bytes;
  // Appends the low byte first. The value must fit 16 bits; put32 meets this by splitting its
  // value into two halves, low half first, which makes the whole little-endian.
  const auto put16 = [&](std::uint32_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put32(0x4C);
  bytes += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  put32(0x02 | 0x20);  // HasLinkInfo, HasArguments
  // Zeroes the rest of the header. 4 + 16 + 4 = 24 bytes are written so far, so this adds 52 and
  // the LinkInfo begins at 0x4C.
  bytes += std::string(0x4C - bytes.size(), '\0');
  const std::string share = "\\\\server\\share";
  const std::string suffix = "Games\\g\xE9.exe";  // é in Windows-1252
  // The 0x14 covers the five 4-byte fields before the share name, and the 1 its terminator: 20 +
  // 14 + 1 = 35.
  const std::uint32_t linkSize = 0x14 + static_cast<std::uint32_t>(share.size()) + 1;
  // The 28-byte LinkInfo header, the 35-byte network part and the suffix with its terminator: 28 +
  // 35 + 13 = 76. Both sizes are computed from the strings, so editing a string keeps the offsets
  // right.
  const std::uint32_t infoSize = 0x1C + linkSize + static_cast<std::uint32_t>(suffix.size()) + 1;
  put32(infoSize);
  // A header size of 0x1C, seven 4-byte fields, leaves out the two Unicode offsets that make it
  // 0x24 in the files WriteShellLink produces.
  put32(0x1C);
  put32(0x2);  // CommonNetworkRelativeLinkAndPathSuffix
  // This field and the next are the offsets of the volume and the local base path. They are zero
  // because the flags name only the network form.
  put32(0);
  put32(0);
  // Offsets count from the start of the LinkInfo: the network part follows the header at 28, and
  // the suffix follows that at 28 + 35 = 63.
  put32(0x1C);
  put32(0x1C + linkSize);
  put32(linkSize);
  put32(0x2);  // ValidNetType
  // Counted from the start of the network part, not of the LinkInfo: the share name comes right
  // after the five fixed fields.
  put32(0x14);
  put32(0);
  put32(0x00020000);
  bytes += share + '\0' + suffix + '\0';
  // The count is in characters and the string has no terminator: the three bytes are 0x80, '-' and
  // 'x'.
  put16(3);
  bytes += "\x80-x";  // the euro sign in Windows-1252
  put32(0);

  ShellLinkData read;
  ASSERT_TRUE(ReadShellLink(bytes, &read));
  // Neither the share nor the suffix has a backslash where they meet, so the reader has to supply
  // it.
  EXPECT_EQ(read.target, u"\\\\server\\share\\Games\\g\u00E9.exe");
  EXPECT_EQ(read.arguments, std::optional<std::u16string>(u"\x20AC-x"));
  // HasWorkingDir is clear in the flags, so the text is absent rather than empty.
  EXPECT_EQ(read.workingDirectory, std::nullopt);
}

// A link saved by Wine's shell (target C:\Games\Bin\game.exe, arguments
// -x "y", working directory C:\Games\Bin\): an item ID list first, then
// link information without the Unicode offsets.
const unsigned char kWineLink[] = {
    0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x46, 0xB3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD5, 0x00, 0x14, 0x00,
    0x1F, 0x00, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30,
    0x30, 0x9D, 0x19, 0x00, 0x23, 0x43, 0x3A, 0x5C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x31, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x47, 0x61, 0x6D, 0x65, 0x73, 0x00, 0x22,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x47, 0x00, 0x61, 0x00, 0x6D, 0x00, 0x65, 0x00, 0x73, 0x00, 0x00, 0x00, 0x14,
    0x00, 0x30, 0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x42,
    0x69, 0x6E, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x69, 0x00, 0x6E, 0x00, 0x00, 0x00, 0x12,
    0x00, 0x40, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x67,
    0x61, 0x6D, 0x65, 0x2E, 0x65, 0x78, 0x65, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x67, 0x00, 0x61,
    0x00, 0x6D, 0x00, 0x65, 0x00, 0x2E, 0x00, 0x65, 0x00, 0x78, 0x00, 0x65, 0x00, 0x00, 0x00, 0x18,
    0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1C,
    0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43, 0x00, 0x00, 0x00, 0x11,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43, 0x10, 0x00, 0x00, 0x00, 0x00,
    0x43, 0x3A, 0x5C, 0x47, 0x61, 0x6D, 0x65, 0x73, 0x5C, 0x42, 0x69, 0x6E, 0x5C, 0x67, 0x61, 0x6D,
    0x65, 0x2E, 0x65, 0x78, 0x65, 0x00, 0x00, 0x0E, 0x00, 0x43, 0x00, 0x3A, 0x00, 0x5C, 0x00, 0x47,
    0x00, 0x61, 0x00, 0x6D, 0x00, 0x65, 0x00, 0x73, 0x00, 0x5C, 0x00, 0x42, 0x00, 0x69, 0x00, 0x6E,
    0x00, 0x5C, 0x00, 0x00, 0x00, 0x07, 0x00, 0x2D, 0x00, 0x78, 0x00, 0x20, 0x00, 0x22, 0x00, 0x79,
    0x00, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

TEST(LnkFileTest, ReadsALinkAnotherShellWrote) {
  ShellLinkData read;
  // The view is given its size because the file is full of zero bytes; built from the pointer
  // alone it would end at the first one.
  ASSERT_TRUE(ReadShellLink(
      std::string_view(reinterpret_cast<const char*>(kWineLink), sizeof kWineLink), &read));
  EXPECT_EQ(read.target, u"C:\\Games\\Bin\\game.exe");
  EXPECT_EQ(read.arguments, std::optional<std::u16string>(u"-x \"y\""));
  EXPECT_EQ(read.workingDirectory, std::optional<std::u16string>(u"C:\\Games\\Bin\\"));
}

// --- The shell link object --------------------------------------------------

class ShellLinkTest : public testing::Test {
 protected:
  // The folders must exist beforehand because saving a link creates none. game.exe is there so
  // that SetPath can find a target that exists.
  ShellLinkTest() {
    fs::create_directories(fs::path(DriveCFolder()) / "Links");
    fs::create_directories(fs::path(DriveCFolder()) / "Games" / "Bin");
    std::ofstream(fs::path(DriveCFolder()) / "Games" / "Bin" / "game.exe") << "MZ";
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  // Runs after the test body, so every interface pointer a test obtained must have been released
  // by then. machine_ is a member and is destroyed only after this body, so the machine is still
  // there for both calls.
  ~ShellLinkTest() override {
    CoUninitialize();
    EXPECT_EQ(LiveObjectCount(), 0);
  }

  // Creates a link, sets what is given and saves it to `path`.
  HRESULT SaveLink(const char16_t* path, const char16_t* target, const char16_t* arguments,
                   const char16_t* workingDirectory) {
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (FAILED(result)) return result;
    // A null argument means the setter is not called, which leaves that part of the link unset.
    // Results are ignored: S_FALSE is normal here, since several tests name targets that do not
    // exist.
    if (target) link->SetPath(target);
    if (arguments) link->SetArguments(arguments);
    if (workingDirectory) link->SetWorkingDirectory(workingDirectory);
    IPersistFile* file = nullptr;
    // QueryInterface adds a reference of its own, so `file` and `link` are released separately.
    // From here on `result` is that of the query or, if it succeeds, of Save.
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
      result = file->Save(path, TRUE);
      file->Release();
    }
    link->Release();
    return result;
  }

  // The texts are plain strings, so an absent text and an empty one look the same here. Tests that
  // need the difference read the file with ReadShellLink instead.
  struct Loaded {
    // Starts as a failure so that a link which could not be created is not taken for one that
    // loaded.
    HRESULT load = E_FAIL;
    std::u16string target, arguments, workingDirectory;
  };
  Loaded LoadLink(const char16_t* path) {
    Loaded loaded;
    IShellLinkW* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    if (!link) return loaded;
    IPersistFile* file = nullptr;
    EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    loaded.load = file->Load(path, STGM_READ);
    // Left uninitialised because the getters write a terminator even for an unset text. They are
    // called after a failed Load too, which lets a test see that the link was left unchanged.
    WCHAR text[MAX_PATH];
    link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    loaded.target = text;
    link->GetArguments(text, MAX_PATH);
    loaded.arguments = text;
    link->GetWorkingDirectory(text, MAX_PATH);
    loaded.workingDirectory = text;
    file->Release();
    link->Release();
    return loaded;
  }

  // Constructed before the fixture's constructor body runs, which already needs the drive C
  // folder.
  ScopedTestMachine machine_;
};

TEST_F(ShellLinkTest, OfferedOnEveryEditionWithItsInterfaces) {
  for (Edition edition : {Edition::kXp, Edition::kVista, Edition::kWin7}) {
    // Reads the current settings and changes only the edition, so the rest of the machine stays
    // the same from one pass to the next.
    MachineSettings settings = ReadSettings();
    settings.edition = edition;
    WriteSettings(settings);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&unknown)),
              S_OK);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    IUnknown* again = nullptr;
    // A non-null marker, so that the null check below proves the failed query cleared the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&link)), S_OK);
    EXPECT_EQ(unknown->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    // COM requires each interface of an object to give the same IUnknown pointer. ShellLink
    // inherits IUnknown twice, through IShellLinkW and IPersistFile, so its Query hands out the
    // IShellLinkW side whichever interface was asked.
    EXPECT_EQ(again, unknown);  // one identity
    EXPECT_EQ(unknown->QueryInterface(IID_IStream, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    CLSID clsid;
    EXPECT_EQ(file->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ShellLink);
    again->Release();
    file->Release();
    link->Release();
    unknown->Release();
  }
}

// What a saved link reads back as, and what its file holds, is the
// conformance program's (shell_link_cases::kRoundTrips).

TEST_F(ShellLinkTest, LnkinfoReadsTheSavedFile) {
  const char* lnkinfo = "/usr/bin/lnkinfo";
  if (access(lnkinfo, X_OK) != 0) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  const char16_t* path = u"C:\\Links\\Spielen.lnk";
  ASSERT_EQ(
      SaveLink(path, u"C:\\Games\\Bin\\game.exe", u"-windowed \"two words\"", u"C:\\Games\\Bin\\"),
      S_OK);

  // The quotes keep a host path with spaces in one piece, and 2>&1 brings the tool's error
  // messages into `output`, which is printed when a check fails.
  const std::string command = std::string(lnkinfo) + " '" + Host(path).string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[512];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  // pclose waits for the command and returns its exit status, so a tool that rejects the file
  // fails the test here.
  EXPECT_EQ(pclose(pipe), 0) << output;

  // Finds a tab followed by the label and returns what lies between the next ": " and the end of
  // that line. For "\tLocal path: X\n" the colon is at 11 and the newline at 14, so one character
  // from 13 is taken. A missing label gives an empty string, which fails the comparison.
  const auto line = [&](const std::string& label) {
    const std::size_t at = output.find("\t" + label);
    if (at == std::string::npos) return std::string();
    const std::size_t colon = output.find(": ", at);
    return output.substr(colon + 2, output.find('\n', colon) - colon - 2);
  };
  EXPECT_EQ(line("Local path"), "C:\\Games\\Bin\\game.exe") << output;
  EXPECT_EQ(line("Command line arguments"), "-windowed \"two words\"") << output;
  EXPECT_EQ(line("Working directory"), "C:\\Games\\Bin\\") << output;
}

TEST_F(ShellLinkTest, SaveReplacesAndFailsWithoutAFolder) {
  const char16_t* path = u"C:\\Links\\task.lnk";
  ASSERT_EQ(SaveLink(path, u"C:\\A\\very\\long\\target\\path.exe", u"many arguments here", nullptr),
            S_OK);
  // The same file in other letter case, with a shorter target and no arguments. It must overwrite
  // the first link completely, leaving nothing of the longer texts, and must not create a second
  // folder named LINKS.
  ASSERT_EQ(SaveLink(u"c:\\LINKS\\TASK.lnk", u"C:\\b.exe", nullptr, nullptr), S_OK);
  EXPECT_FALSE(fs::exists(fs::path(DriveCFolder()) / "LINKS"));
  ShellLinkData read;
  ASSERT_TRUE(ReadShellLink(ReadBytes(Host(path)), &read));
  EXPECT_EQ(read.target, u"C:\\b.exe");
  EXPECT_EQ(read.arguments, std::nullopt);

  EXPECT_EQ(SaveLink(u"C:\\Missing\\Folder\\task.lnk", u"C:\\b.exe", nullptr, nullptr),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(fs::exists(fs::path(DriveCFolder()) / "Missing"));
  // The path has no trailing backslash, so HostFile accepts it as a file name and the failure
  // comes only from the write.
  EXPECT_EQ(SaveLink(u"C:\\Links", u"C:\\b.exe", nullptr, nullptr), E_ACCESSDENIED);  // a folder

  // A relative name is taken from the current directory.
  const fs::path previous = fs::current_path();
  // The current directory belongs to the whole process. The save is checked with EXPECT, which
  // does not leave the test on failure, so the directory is restored either way.
  fs::current_path(fs::path(DriveCFolder()) / "Links");
  EXPECT_EQ(SaveLink(u"here.lnk", u"C:\\b.exe", nullptr, nullptr), S_OK);
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_regular_file(fs::path(DriveCFolder()) / "Links" / "here.lnk"));

  EXPECT_EQ(LoadLink(u"C:\\Links\\absent.lnk").load, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  std::ofstream(fs::path(DriveCFolder()) / "Links" / "junk.lnk") << "not a shell link";
  const Loaded junk = LoadLink(u"C:\\Links\\junk.lnk");
  EXPECT_TRUE(FAILED(junk.load));
  // LoadFrom parses into a local ShellLinkData and replaces the link only on success, so the new
  // link still has its empty target.
  EXPECT_EQ(junk.target, u"");
}

TEST_F(ShellLinkTest, MethodResults) {
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  // Room for seven units and a terminator, small enough to make the truncation below happen.
  WCHAR text[8];
  EXPECT_EQ(link->GetPath(text, 8, nullptr, 0), S_FALSE);  // nothing set yet
  EXPECT_EQ(text[0], 0);
  // A target that is there, one that is not, and none.
  EXPECT_EQ(link->SetPath(u"c:\\games\\bin\\GAME.EXE"), S_OK);
  // S_FALSE is still a success code: the missing target is stored, and the result only reports
  // that nothing was found there.
  EXPECT_EQ(link->SetPath(u"C:\\Games\\Bin\\missing.exe"), S_FALSE);
  // An empty target is not looked up on the machine, so it gives S_OK and replaces the previous
  // one.
  EXPECT_EQ(link->SetPath(u""), S_OK);
  EXPECT_EQ(link->SetPath(nullptr), E_INVALIDARG);
  EXPECT_EQ(link->SetArguments(nullptr), E_INVALIDARG);
  EXPECT_EQ(link->SetWorkingDirectory(nullptr), E_INVALIDARG);

  // Texts are cut to the caller's buffer.
  EXPECT_EQ(link->SetArguments(u"0123456789"), S_OK);
  EXPECT_EQ(link->GetArguments(text, 8), S_OK);
  // Ten units into a buffer of eight: min(10, 8 - 1) = 7 are copied and the terminator takes the
  // last place. The cut is not reported, as the result is still S_OK.
  EXPECT_EQ(std::u16string_view(text), u"0123456");
  // Size zero has to be refused before CopyOut, whose unsigned `size - 1` would wrap to a huge
  // count.
  EXPECT_EQ(link->GetArguments(text, 0), E_INVALIDARG);

  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  EXPECT_EQ(file->IsDirty(), S_OK);
  EXPECT_EQ(file->Save(nullptr, TRUE), E_INVALIDARG);  // no file yet
  // TRUE makes the link remember the full path, which the later Save with a null name depends on.
  EXPECT_EQ(file->Save(u"C:\\Links\\a.lnk", TRUE), S_OK);
  EXPECT_EQ(file->IsDirty(), S_FALSE);
  EXPECT_EQ(link->SetArguments(u"-b"), S_OK);
  EXPECT_EQ(file->Save(nullptr, FALSE), S_OK);  // the remembered file
  ShellLinkData read;
  ASSERT_TRUE(ReadShellLink(ReadBytes(fs::path(DriveCFolder()) / "Links" / "a.lnk"), &read));
  EXPECT_EQ(read.arguments, std::optional<std::u16string>(u"-b"));
  file->Release();
  link->Release();
}

TEST_F(ShellLinkTest, ArmedFaults) {
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);

  // Three different codes, so that each method is seen to return the result armed for its own
  // site.
  InjectFault("IShellLinkW::SetPath", E_OUTOFMEMORY);
  InjectFault("IShellLinkW::SetArguments", E_FAIL);
  InjectFault("IShellLinkW::SetWorkingDirectory", E_ACCESSDENIED);
  EXPECT_EQ(link->SetPath(u"C:\\Games\\Bin\\game.exe"), E_OUTOFMEMORY);
  EXPECT_EQ(link->SetArguments(u"-a"), E_FAIL);
  EXPECT_EQ(link->SetWorkingDirectory(u"C:\\Games\\"), E_ACCESSDENIED);

  InjectFault("IPersistFile::Save", STG_E_MEDIUMFULL);
  EXPECT_EQ(file->Save(u"C:\\Links\\fault.lnk", TRUE), STG_E_MEDIUMFULL);
  // Save takes the fault before it resolves the path or writes anything, so no file appears. The
  // fault is then used up, and the same call succeeds below.
  EXPECT_FALSE(fs::exists(fs::path(DriveCFolder()) / "Links" / "fault.lnk"));

  // Nothing the failed calls were given was kept.
  EXPECT_EQ(file->Save(u"C:\\Links\\fault.lnk", TRUE), S_OK);
  ShellLinkData read;
  ASSERT_TRUE(ReadShellLink(ReadBytes(fs::path(DriveCFolder()) / "Links" / "fault.lnk"), &read));
  EXPECT_EQ(read.target, u"");
  EXPECT_EQ(read.arguments, std::nullopt);
  EXPECT_EQ(read.workingDirectory, std::nullopt);

  // A fault armed on QueryInterface is taken by the next query, not by a
  // creation; "no interface" is a query that succeeds and hands out nothing.
  InjectFault("IShellLinkW::QueryInterface", E_NOINTERFACE);
  IPersistFile* queried = reinterpret_cast<IPersistFile*>(1);
  EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&queried)),
            E_NOINTERFACE);
  EXPECT_EQ(queried, nullptr);
  InjectNoInterface("IShellLinkW::QueryInterface");
  IShellLinkW* created = nullptr;
  // Creation goes through ShellLink::Query, which takes no faults, so the fault armed above is
  // still waiting for the explicit query on `created`.
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&created)),
            S_OK);
  ASSERT_NE(created, nullptr);
  // Set to a marker again, because the previous query left it null and the check would otherwise
  // prove nothing.
  queried = reinterpret_cast<IPersistFile*>(1);
  EXPECT_EQ(created->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&queried)), S_OK);
  // S_OK with a null pointer: no reference was handed out, so there is nothing to release. Callers
  // that look only at the result would go on to use null.
  EXPECT_EQ(queried, nullptr);
  created->Release();
  file->Release();
  link->Release();

  InjectNoInterface("CoCreateInstance");
  link = reinterpret_cast<IShellLinkW*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  // Nothing is released here because no object was handed out; the fixture's live object count
  // confirms that none was left behind.
  EXPECT_EQ(link, nullptr);
}

}  // namespace
}  // namespace standin
