#include "standin/machine/user_accounts.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/registry_store/registry_store.h"

namespace standin {
namespace {

constexpr char16_t kProfileList[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr char16_t kSidPrefix[] = u"S-1-5-21-0-0-0-";
constexpr int kFirstRid = 1000;
constexpr std::uint32_t kRegExpandSz = 2;

// The profile name at the end of a ProfileImagePath.
std::u16string ProfileName(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u'\\');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string ProfilePath(std::string_view user) {
  const std::u16string parent =
      HasXpFolders(ReadSettings()) ? u"C:\\Documents and Settings\\" : u"C:\\Users\\";
  return parent + Utf8ToUtf16(user);
}

// Every profile: its SID and its profile name.
std::vector<std::pair<std::u16string, std::u16string>> Profiles(RegistryStore& store) {
  std::vector<std::pair<std::u16string, std::u16string>> profiles;
  auto list = store.OpenKey(store.RootKey(RegistryRoot::kLocalMachine), kProfileList, false);
  if (!list) return profiles;
  for (const RegistrySubkey& key : store.Subkeys(*list)) {
    if (auto path = store.GetValue(key.id, u"ProfileImagePath")) {
      profiles.emplace_back(key.name, ProfileName(RegistryStringText(path->data)));
    }
  }
  return profiles;
}

std::optional<std::u16string> FindIn(RegistryStore& store, std::string_view user) {
  const std::u16string name = Utf8ToUtf16(user);
  for (const auto& [sid, profile] : Profiles(store)) {
    if (EqualsIgnoreCase(profile, name)) return sid;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> FindUserSid(std::string_view user) {
  RegistryStore store(MachineDatabase());
  return FindIn(store, user);
}

std::optional<std::u16string> UserSid(std::string_view user) {
  RegistryStore store(MachineDatabase());
  if (auto sid = FindIn(store, user)) return sid;
  auto list = store.OpenKey(store.RootKey(RegistryRoot::kLocalMachine), kProfileList, true);
  if (!list) return std::nullopt;
  const std::vector<RegistryValue> values = {
      {u"ProfileImagePath", kRegExpandSz, RegistryStringData(ProfilePath(user))}};
  // The lowest RID no profile has.  A key that must be new: another process
  // taking the same RID meanwhile makes this one try the next, and one
  // giving this very user a SID meanwhile is found again.
  for (int rid = kFirstRid;; ++rid) {
    const std::u16string sid = kSidPrefix + Utf8ToUtf16(std::to_string(rid));
    if (store.WriteNewKey(*list, sid, values)) return sid;
    if (auto taken = FindIn(store, user)) return taken;
    if (!store.OpenKey(*list, sid, false)) return std::nullopt;  // refused, not taken
  }
}

std::optional<std::string> UserOfSid(std::u16string_view sid) {
  RegistryStore store(MachineDatabase());
  for (const auto& [known, profile] : Profiles(store)) {
    if (EqualsIgnoreCase(known, sid)) return Utf16ToUtf8(profile);
  }
  return std::nullopt;
}

}  // namespace standin
