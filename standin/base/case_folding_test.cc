// The names the stand-in compares without regard to case (registry key and
// value names, resource names, paths) fold by the one table of the tree,
// common/case_fold.h, which the tool folds by too: letters of every block
// that table folds, and letters it leaves alone, asked for in another case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/case_fold.h"
#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"
#include "tools/gdfpack/pack/pe_writer.h"

namespace {

namespace fs = std::filesystem;

// Whether the two names are one to a table comparing unit by unit.
bool SameByTheTable(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCaseUnit(a[i]) != FoldCaseUnit(b[i])) return false;
  }
  return true;
}

const struct NamePair {
  const char16_t* stored;
  const char16_t* asked;
  bool same;
} kPairs[] = {
    {u"Savegame", u"SAVEGAME", true},                                  // ASCII
    {u"\u00C9t\u00E9", u"\u00E9T\u00C9", true},                        // Été, éTÉ
    {u"\u00FF", u"\u0178", true},                                      // ÿ, Ÿ
    {u"\u00B5", u"\u039C", true},                                      // µ, Greek Μ
    {u"\u0141\u00F3d\u017A", u"\u0142\u00D3D\u0179", true},            // Łódź, łÓDŹ
    {u"\u0131", u"I", true},                                           // dotless ı
    {u"\u0130", u"i", false},                                          // İ has no small here
    {u"\u017F", u"s", true},                                           // long s
    {u"\u039F\u0394\u039F\u03A3", u"\u03BF\u03B4\u03BF\u03C2", true},  // ΟΔΟΣ, οδος
    {u"\u03C3", u"\u03C2", true},                                      // σ, final ς
    {u"\u0386", u"\u03AC", true},                                      // Ά, ά
    {u"\u0418\u0433\u0440\u044B", u"\u0438\u0413\u0420\u042B", true},  // Игры, иГРЫ
    {u"\u0401", u"\u0451", true},                                      // Ё, ё
    {u"\u0500", u"\u0501", true},                                      // Ԁ, ԁ
    {u"\u04C0", u"\u04CF", true},                                      // Ӏ, ӏ
    {u"\u00DF", u"\u1E9E", false},                                     // ß, ẞ
    {u"\u0531", u"\u0561", false},                                     // Armenian
    {u"\uFF21", u"\uFF41", false},                                     // fullwidth
    {u"x\u00D7", u"X\u00F7", false},                                   // ×, ÷: no letters
};

std::string Text(const NamePair& pair) {
  return standin::Utf16ToUtf8(pair.stored) + " / " + standin::Utf16ToUtf8(pair.asked);
}

// The table above is the one table's: the stand-in's folding is it.
TEST(CaseFolding, TheStandInFoldsByTheSystemsTable) {
  for (const NamePair& pair : kPairs) {
    EXPECT_EQ(SameByTheTable(pair.stored, pair.asked), pair.same) << Text(pair);
    EXPECT_EQ(standin::EqualsIgnoreCase(pair.stored, pair.asked), pair.same) << Text(pair);
    EXPECT_EQ(standin::FoldCase(pair.stored) == standin::FoldCase(pair.asked), pair.same)
        << Text(pair);
  }
}

TEST(CaseFolding, RegistryKeyAndValueNames) {
  standin::ScopedTestMachine machine;
  int row = 0;
  for (const NamePair& pair : kPairs) {
    const std::u16string parent =
        u"Software\\Folding\\" + standin::Utf8ToUtf16(std::to_string(row++));
    const std::u16string stored = parent + u"\\" + pair.stored;
    const std::u16string asked = parent + u"\\" + pair.asked;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, stored.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << Text(pair);
    const DWORD value = 7;
    EXPECT_EQ(RegSetValueExW(key, pair.stored, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    DWORD read = 0, size = sizeof read, type = 0;
    EXPECT_EQ(
        RegQueryValueExW(key, pair.asked, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
        pair.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND)
        << "value " << Text(pair);
    RegCloseKey(key);

    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, asked.c_str(), 0, KEY_READ, &opened),
              pair.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND)
        << "key " << Text(pair);
    if (opened) RegCloseKey(opened);
  }
}

// A resource name is kept in capitals, as the resource compiler keeps it.
TEST(CaseFolding, ResourceNames) {
  standin::ScopedTestMachine machine;
  const std::string folder = standin::DriveCFolder() + "/Folding";
  fs::create_directories(folder);
  for (const NamePair& pair : kPairs) {
    const std::string bytes = pe_writer::BuildResourceModule(
        {{u"DATA", standin::FoldCase(pair.stored), "data"}}, pe_writer::PeMachine::kX64);
    std::ofstream(folder + "/names.dll", std::ios::binary | std::ios::trunc) << bytes;
    HMODULE module = LoadLibraryExW(u"C:\\Folding\\names.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << Text(pair);
    EXPECT_EQ(FindResourceW(module, pair.asked, u"DATA") != nullptr, pair.same) << Text(pair);
    FreeLibrary(module);
  }
}

// A path's component finds the folder of another spelling.
TEST(CaseFolding, PathComponents) {
  standin::ScopedTestMachine machine;
  int row = 0;
  for (const NamePair& pair : kPairs) {
    const std::string parent = std::to_string(row++);
    const std::string folder =
        standin::DriveCFolder() + "/Folding/" + parent + "/" + standin::Utf16ToUtf8(pair.stored);
    fs::create_directories(folder);
    std::string host;
    ASSERT_TRUE(standin::WindowsToHostPath(
        u"C:\\Folding\\" + standin::Utf8ToUtf16(parent) + u"\\" + pair.asked, &host))
        << Text(pair);
    EXPECT_EQ(host == folder, pair.same) << Text(pair) << ": " << host;
  }
}

}  // namespace
