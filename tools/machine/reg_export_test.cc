/*
 * Checks the .reg text built by reg_export at three levels: single values, key names, and whole
 * exports from a registry store. The first two use tables or literal data and touch no store. The
 * export tests share a fixture that fills a small tree under HKEY_CURRENT_USER before each test,
 * then compare the stream's text, or on failure the error and the empty stream. Expected strings
 * are exact, so a change to spacing, order or wrapping in the exporter shows up here.
 */
#include "tools/machine/reg_export.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "standin/machine/machine.h"
#include "standin/testing/test_controls.h"

namespace reg_export {
namespace {

// Gives the in-memory bytes of the UTF-16 units. With `terminated` the count takes in the null
// unit that c_str() guarantees after the text: u"ab" gives 6 bytes, or 4 without it.
std::string Bytes(const std::u16string& text, bool terminated = true) {
  return std::string(reinterpret_cast<const char*>(text.c_str()),
                     (text.size() + (terminated ? 1 : 0)) * sizeof(char16_t));
}

standin::RegistryValue Value(std::u16string name, std::uint32_t type, std::string data) {
  return {std::move(name), type, std::move(data)};
}

TEST(FormatValue, EachTypeInTheRegistryEditorsForm) {
  // Data with embedded zeros passes an explicit length, since a std::string built from the bare
  // literal would stop at the first zero. An empty string still has its two terminator bytes and
  // prints as "", while type 1 with no bytes at all falls through to hex(1):. A type 4 value of 3
  // bytes misses the size check for dword: and becomes hex(4):.
  const struct {
    standin::RegistryValue value;
    const char* expected;
  } cases[] = {
      {Value(u"GameInstallPath", 1, Bytes(u"C:\\Games\\\"Demo\"\\")),
       R"("GameInstallPath"="C:\\Games\\\"Demo\"\\")"},
      {Value(u"", 1, Bytes(u"default")), R"(@="default")"},
      {Value(u"Na\"me", 1, Bytes(u"")), R"("Na\"me"="")"},
      {Value(u"Count", 4, std::string("\x2a\0\0\0", 4)), R"("Count"=dword:0000002a)"},
      {Value(u"Big", 4, std::string("\x78\x56\x34\x12", 4)), R"("Big"=dword:12345678)"},
      // Anything a string form would not give back exactly is written in hex.
      {Value(u"Short", 1, Bytes(u"ab", false)), R"("Short"=hex(1):61,00,62,00)"},
      {Value(u"Lines", 1, Bytes(u"a\nb")), R"("Lines"=hex(1):61,00,0a,00,62,00,00,00)"},
      {Value(u"Empty", 1, ""), R"("Empty"=hex(1):)"},
      {Value(u"Odd", 4, std::string("\1\2\3", 3)), R"("Odd"=hex(4):01,02,03)"},
      {Value(u"Path", 2, Bytes(u"%X%")), R"("Path"=hex(2):25,00,58,00,25,00,00,00)"},
      {Value(u"List", 7, Bytes(u"a") + Bytes(u"")), R"("List"=hex(7):61,00,00,00,00,00)"},
      {Value(u"Blob", 3, std::string("\xff\x00\x10", 3)), R"("Blob"=hex:ff,00,10)"},
      {Value(u"Wide", 11, std::string(8, '\1')), R"("Wide"=hex(b):01,01,01,01,01,01,01,01)"},
      {Value(u"None", 0, ""), R"("None"=hex(0):)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.value), c.expected);
}

TEST(FormatValue, LongHexDataWrapsAsTheRegistryEditorDoes) {
  // "Test"=hex: takes 11 columns; 22 bytes fill the first line, 25 each
  // further line.
  const std::string line = FormatValue(Value(u"Test", 3, std::string(60, '\xab')));
  std::vector<std::string> lines;
  std::istringstream in(line);
  // getline drops the line break, so the sizes below count the closing backslash but not the
  // newline.
  for (std::string part; std::getline(in, part);) lines.push_back(part);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(
      lines[0], "\"Test\"=hex:" + [] {
        std::string bytes;
        for (int i = 0; i < 22; ++i) bytes += "ab,";
        return bytes;
      }() + "\\");
  // 11 columns of prefix plus 22 * 3 for the bytes make 77, the limit at which AppendHex breaks;
  // the backslash is the 78th.
  EXPECT_EQ(lines[0].size(), 78u);
  // Two spaces plus 25 * 3 reach 77 again, and the backslash follows.
  EXPECT_EQ(lines[1].size(), 78u);
  EXPECT_EQ(lines[1].substr(0, 4), "  ab");
  EXPECT_EQ(lines[1].back(), '\\');
  EXPECT_EQ(lines[2], "  ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab");  // 60 - 22 - 25 bytes
}

// The root must match as a whole component, so HKLMX is refused although it starts with HKLM. A
// trailing backslash is dropped from the path.
TEST(ParseKeyName, RootsByNameOrAbbreviation) {
  const struct {
    const char* text;
    bool valid;
    standin::RegistryRoot root;
    std::u16string path;
  } cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\Microsoft", true, standin::RegistryRoot::kLocalMachine,
       u"Software\\Microsoft"},
      {"hklm\\Software", true, standin::RegistryRoot::kLocalMachine, u"Software"},
      {"HKCU", true, standin::RegistryRoot::kCurrentUser, u""},
      {"hkey_current_user\\A\\", true, standin::RegistryRoot::kCurrentUser, u"A"},
      {"HKCR\\.txt", true, standin::RegistryRoot::kClassesRoot, u".txt"},
      {"HKU", true, standin::RegistryRoot::kUsers, u""},
      {"HKLMX\\Software", false, {}, u""},
      {"Software\\Microsoft", false, {}, u""},
      {"", false, {}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<KeyName> key = ParseKeyName(c.text);
    ASSERT_EQ(key.has_value(), c.valid);
    // Rows with `valid` false stop here, so their `{}` root is just a filler and is not compared.
    if (!key) continue;
    EXPECT_EQ(key->root, c.root);
    EXPECT_EQ(key->path, c.path);
  }
}

class ExportTest : public testing::Test {
 protected:
  // Count is set before the default value, so the expected output, with @= first, differs from the
  // order of setting. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    const auto user = store_.RootKey(standin::RegistryRoot::kCurrentUser);
    const auto key = store_.OpenKey(user, u"Software\\Quorvane", true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(store_.SetValue(*key, u"Count", 4, std::string("\x2a\0\0\0", 4)));
    ASSERT_TRUE(store_.SetValue(*key, u"", 1, Bytes(u"default")));
    const auto child = store_.OpenKey(*key, u"Child\\Grand", true);
    ASSERT_TRUE(child);
    // Opened with false, unlike the call above, so this succeeds only if opening Child\Grand also
    // left Child in place.
    const auto parent = store_.OpenKey(*key, u"Child", false);
    ASSERT_TRUE(parent);
    ASSERT_TRUE(store_.SetValue(*parent, u"Path", 1, Bytes(u"C:\\x.dll")));
  }

  // Must stay declared before store_: members are built in this order, so MachineDatabase() is
  // called with the test machine already in place, and store_ is destroyed first.
  standin::ScopedTestMachine machine_;
  standin::RegistryStore store_{standin::MachineDatabase()};
};

TEST_F(ExportTest, OneKeyWithEverythingBelowItUnderItsStoredNames) {
  std::ostringstream out;
  std::string error;
  // The key is asked for in another letter case and with a trailing backslash, yet the headers
  // must show the names as stored, which WalkToKey reads back from the store.
  ASSERT_TRUE(ExportRegistry(store_, "hkcu\\SOFTWARE\\quorvane\\", out, &error)) << error;
  EXPECT_EQ(out.str(),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Quorvane]\n"
            "@=\"default\"\n"
            "\"Count\"=dword:0000002a\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Quorvane\\Child]\n"
            "\"Path\"=\"C:\\\\x.dll\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Quorvane\\Child\\Grand]\n"
            "\n");
}

TEST_F(ExportTest, TheWholeRegistryHasEveryRoot) {
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(ExportRegistry(store_, "", out, &error)) << error;
  const std::string text = out.str();
  for (const char* root :
       {"[HKEY_LOCAL_MACHINE]\n", "[HKEY_CURRENT_USER]\n", "[HKEY_CLASSES_ROOT]\n",
        "[HKEY_USERS]\n", "[HKEY_CURRENT_USER\\Software\\Quorvane\\Child\\Grand]\n"}) {
    // The closing bracket and line break in each pattern keep a subkey's header from passing for
    // its root's.
    EXPECT_NE(text.find(root), std::string::npos) << root;
  }
}

// HKXX fails in ParseKeyName; the other keys have a known root and fail in WalkToKey. Doubled
// backslashes get that far because only trailing ones are stripped.
TEST_F(ExportTest, UnknownKeysAreRefused) {
  for (const std::string& key :
       {std::string("HKCU\\Software\\Missing"), std::string("HKCU\\Software\\\\Quorvane"),
        std::string("HKCU\\\\Software"), std::string("HKCU\\Software\\") + std::string(256, 'n'),
        std::string("HKXX\\A"), std::string("HKCU\\Software\\Quorvane\\Child\\Grand\\Deeper")}) {
    std::ostringstream out;
    std::string error;
    EXPECT_FALSE(ExportRegistry(store_, key, out, &error)) << key;
    EXPECT_FALSE(error.empty()) << key;
    // ExportRegistry resolves the key before writing the header, so a refused key leaves the
    // stream untouched.
    EXPECT_TRUE(out.str().empty()) << key;
  }
}

}  // namespace
}  // namespace reg_export
