#include "standin/machine/user_accounts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/registry_store/registry_store.h"
#include "standin/testing/test_controls.h"

namespace standin {
namespace {

std::string Text(const std::optional<std::u16string>& sid) {
  return sid ? Utf16ToUtf8(*sid) : "(none)";
}

// The ProfileImagePath the machine's registry keeps for `sid`.
std::string ProfileImagePath(const std::u16string& sid) {
  RegistryStore store(MachineDatabase());
  auto key =
      store.OpenKey(store.RootKey(RegistryRoot::kLocalMachine),
                    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid, false);
  if (!key) return "(no key)";
  auto value = store.GetValue(*key, u"ProfileImagePath");
  return value ? Utf16ToUtf8(RegistryStringText(value->data)) : "(no value)";
}

// Users get SIDs in the order they come, once each whatever the letter case
// of their name; a lookup alone gives none; a SID names its user back.
TEST(UserAccounts, EachUserGetsOneSidInTheOrderTheyCome) {
  ScopedTestMachine machine;
  EXPECT_EQ(Text(FindUserSid("alice")), "(none)");
  const struct {
    const char* user;
    const char* sid;
  } steps[] = {
      {"alice", "S-1-5-21-0-0-0-1000"}, {"bob", "S-1-5-21-0-0-0-1001"},
      {"ALICE", "S-1-5-21-0-0-0-1000"}, {"bob", "S-1-5-21-0-0-0-1001"},
      {"carol", "S-1-5-21-0-0-0-1002"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(Text(UserSid(step.user)), step.sid) << step.user;
    EXPECT_EQ(Text(FindUserSid(step.user)), step.sid) << step.user;
  }
  EXPECT_EQ(ProfileImagePath(u"S-1-5-21-0-0-0-1001"), "C:\\Users\\bob");
  EXPECT_EQ(UserOfSid(u"S-1-5-21-0-0-0-1000"), "alice");
  EXPECT_EQ(UserOfSid(u"s-1-5-21-0-0-0-1002"), "carol");
  EXPECT_EQ(UserOfSid(u"S-1-5-21-0-0-0-1003"), std::nullopt);
  EXPECT_EQ(Text(FindUserSid("dave")), "(none)");
}

// Windows XP keeps the profiles under C:\Documents and Settings.
TEST(UserAccounts, XpProfilesLiveUnderDocumentsAndSettings) {
  MachineSettings settings;
  settings.edition = Edition::kXp;
  ScopedTestMachine machine(settings);
  const auto sid = UserSid("alice");
  ASSERT_TRUE(sid);
  EXPECT_EQ(ProfileImagePath(*sid), "C:\\Documents and Settings\\alice");
}

// A SID another process took meanwhile (here: a profile key written by hand
// for RID 1000) is passed over, never shared.
TEST(UserAccounts, ATakenRidIsPassedOver) {
  ScopedTestMachine machine;
  RegistryStore store(MachineDatabase());
  ASSERT_TRUE(store.WriteKey(store.RootKey(RegistryRoot::kLocalMachine),
                             u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\"
                             u"S-1-5-21-0-0-0-1000",
                             {{u"Flags", 4, std::string(4, '\0')}}));
  EXPECT_EQ(Text(UserSid("alice")), "S-1-5-21-0-0-0-1001");
  EXPECT_EQ(UserOfSid(u"S-1-5-21-0-0-0-1000"), std::nullopt);
}

}  // namespace
}  // namespace standin
