#include "standin/registry_store/registry_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/registry_store/registry_store.h"
#include "standin/testing/test_controls.h"

namespace standin {
namespace {

// Every form of key path that matters, with what the registry API makes of
// it (its result and the path it then opens) and whether the store, which
// takes only paths of single backslashes between names, accepts it.
struct PathCase {
  std::u16string path;
  LONG apiResult;
  std::u16string opened;  // when apiResult is ERROR_SUCCESS
  bool storeAccepts;
};

std::u16string Name(std::size_t units) { return std::u16string(units, u'n'); }

const PathCase kPathCases[] = {
    {u"", ERROR_SUCCESS, u"", true},
    {u"A", ERROR_SUCCESS, u"A", true},
    {u"A\\B", ERROR_SUCCESS, u"A\\B", true},
    {u"\\", ERROR_BAD_PATHNAME, u"", false},
    {u"\\\\", ERROR_BAD_PATHNAME, u"", false},
    {u"\\A", ERROR_BAD_PATHNAME, u"", false},
    {u"A\\\\B", ERROR_SUCCESS, u"A\\B", false},
    {u"A\\", ERROR_SUCCESS, u"A", false},
    {u"A\\\\\\", ERROR_SUCCESS, u"A", false},
    {Name(255), ERROR_SUCCESS, Name(255), true},
    {u"A\\" + Name(255) + u"\\B", ERROR_SUCCESS, u"A\\" + Name(255) + u"\\B", true},
    {Name(256), ERROR_INVALID_PARAMETER, u"", false},
    {u"A\\" + Name(256), ERROR_INVALID_PARAMETER, u"", false},
    {u"A\\\\" + Name(256), ERROR_INVALID_PARAMETER, u"", false},
    {Name(256) + u"\\\\", ERROR_INVALID_PARAMETER, u"", false},
    // A leading backslash is reported before an over-long name.
    {u"\\" + Name(256), ERROR_BAD_PATHNAME, u"", false},
};

std::string Shown(const std::u16string& path) {
  return Utf16ToUtf8(path.size() > 12 ? path.substr(0, 12) + u"..." : path) + " (" +
         std::to_string(path.size()) + " units)";
}

TEST(RegistryPathTest, OneParserGivesBothForms) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(Shown(c.path));
    std::u16string normalised = u"stale";
    EXPECT_EQ(NormaliseKeyPath(c.path, &normalised), c.apiResult);
    if (c.apiResult == ERROR_SUCCESS) {
      EXPECT_EQ(normalised, c.opened);
    }

    std::vector<std::u16string_view> names = {u"stale"};
    ASSERT_EQ(SplitKeyPath(c.path, &names), c.storeAccepts);
    if (!c.storeAccepts) continue;
    std::u16string joined;
    for (std::u16string_view name : names) {
      joined += (joined.empty() ? u"" : u"\\") + std::u16string(name);
    }
    EXPECT_EQ(joined, c.path);
    const auto separators =
        static_cast<std::size_t>(std::count(c.path.begin(), c.path.end(), u'\\'));
    EXPECT_EQ(names.size(), c.path.empty() ? 0 : 1 + separators);
  }
}

// Both users of key paths, the registry API and the store, give each form
// the result the table holds.
TEST(RegistryPathTest, TheApiAndTheStoreTakeEachFormAsTheTableSays) {
  ScopedTestMachine machine;
  HKEY scratch = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &scratch, nullptr),
            ERROR_SUCCESS);
  RegistryStore store(MachineDatabase());
  const RegistryKeyId user = store.RootKey(RegistryRoot::kCurrentUser);
  const std::optional<RegistryKeyId> scratchId = store.OpenKey(user, u"Software\\Quorvane", false);
  ASSERT_TRUE(scratchId);
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(Shown(c.path));
    HKEY key = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(scratch, c.path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
        c.apiResult);
    if (key) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    if (c.apiResult == ERROR_SUCCESS) {
      // The key made is the one at the path as the API reads it.
      EXPECT_TRUE(store.OpenKey(*scratchId, c.opened, false));
    }
    EXPECT_EQ(store.OpenKey(user, c.path, true).has_value(), c.storeAccepts);
  }
  EXPECT_EQ(RegCloseKey(scratch), ERROR_SUCCESS);
}

}  // namespace
}  // namespace standin
