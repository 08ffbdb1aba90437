#include "standin/gameux/game_registrations.h"

#include <cstring>

#include "standin/base/guid_string.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/machine/user_accounts.h"
#include "standin/registry_store/registry_store.h"

namespace standin {
namespace {

constexpr char16_t kGameUxKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX";
constexpr char16_t kAllUsers[] = u"Games";
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kCurrentUserScope = 2;  // GIS_CURRENT_USER

// The key of one scope's registrations: kAllUsers, or a user's SID.
std::optional<RegistryKeyId> ScopeKey(RegistryStore& store, std::u16string_view scope,
                                      bool create) {
  auto gameUx = store.OpenKey(store.RootKey(RegistryRoot::kLocalMachine), kGameUxKey, create);
  if (!gameUx) return std::nullopt;
  return store.OpenKey(*gameUx, scope, create);
}

// Whether a subkey of GameUX holds a user's registrations: its name is a
// SID ("S-1-5-21-..."); Games and GamesToFindOnWindowsUpgrade are not.
bool IsUserScope(std::u16string_view name) {
  return name.size() > 4 && (name[0] == u'S' || name[0] == u's') && name.substr(1, 3) == u"-1-";
}

// The scopes the current user sees: all users, and the user's own when the
// user has a SID (a user without one has registered nothing).
std::vector<std::u16string> VisibleScopes() {
  std::vector<std::u16string> scopes = {kAllUsers};
  if (auto sid = FindUserSid(UserName())) scopes.push_back(*sid);
  return scopes;
}

std::string DwordData(std::uint32_t value) {
  std::string data(4, '\0');
  std::memcpy(data.data(), &value, 4);
  return data;
}

// A registration's values, read at once; names compared without regard to
// case, as the registry compares them.
class KeyValues {
 public:
  KeyValues(RegistryStore& store, RegistryKeyId key) : values_(store.Values(key)) {}

  const RegistryValue* Find(std::u16string_view name) const {
    for (const RegistryValue& value : values_) {
      if (EqualsIgnoreCase(value.name, name)) return &value;
    }
    return nullptr;
  }
  std::optional<std::u16string> Text(std::u16string_view name) const {
    const RegistryValue* value = Find(name);
    if (!value) return std::nullopt;
    return RegistryStringText(value->data);
  }
  std::uint32_t Dword(std::u16string_view name) const {
    const RegistryValue* value = Find(name);
    std::uint32_t number = 0;
    if (value && value->data.size() == 4) std::memcpy(&number, value->data.data(), 4);
    return number;
  }

 private:
  std::vector<RegistryValue> values_;
};

// The thumbnail's values, written whatever the registration holds so that
// registering a module again leaves nothing of the earlier one: its format
// by name (empty: no thumbnail), its language, and its size (0 x 0 when
// unknown: a size IdentifyImage knows is never 0).
std::optional<GameThumbnail> ReadThumbnail(const KeyValues& values) {
  std::optional<std::u16string> format = values.Text(u"ThumbnailFormat");
  std::optional<images::ImageFormat> known;
  if (format) known = images::ImageFormatFromName(Utf16ToUtf8(*format));
  if (!known) return std::nullopt;
  GameThumbnail thumbnail;
  thumbnail.language = static_cast<std::uint16_t>(values.Dword(u"ThumbnailLanguage"));
  thumbnail.image.format = *known;
  const std::uint32_t width = values.Dword(u"ThumbnailWidth");
  const std::uint32_t height = values.Dword(u"ThumbnailHeight");
  if (width != 0 && height != 0) {
    thumbnail.image.sizeKnown = true;
    thumbnail.image.width = width;
    thumbnail.image.height = height;
  }
  return thumbnail;
}

void AddThumbnailValues(const std::optional<GameThumbnail>& thumbnail,
                        std::vector<RegistryValue>* values) {
  const images::ImageInfo image = thumbnail ? thumbnail->image : images::ImageInfo{};
  const std::string format = thumbnail ? std::string(images::ImageFormatName(image.format)) : "";
  values->push_back({u"ThumbnailFormat", kRegSz, RegistryStringData(Utf8ToUtf16(format))});
  values->push_back(
      {u"ThumbnailLanguage", kRegDword, DwordData(thumbnail ? thumbnail->language : 0)});
  values->push_back({u"ThumbnailWidth", kRegDword, DwordData(image.sizeKnown ? image.width : 0)});
  values->push_back({u"ThumbnailHeight", kRegDword, DwordData(image.sizeKnown ? image.height : 0)});
}

std::optional<GameRegistration> ReadRegistration(RegistryStore& store, RegistryKeyId games,
                                                 const std::u16string& keyName,
                                                 std::u16string_view scope) {
  GameRegistration registration;
  if (scope != kAllUsers) registration.owner = scope;
  if (!ParseGuid(keyName, &registration.instanceId)) return std::nullopt;
  auto key = store.OpenKey(games, keyName, false);
  if (!key) return std::nullopt;
  const KeyValues values(store, *key);
  // The module path is written last: a registration without it is not
  // complete and does not count.
  std::optional<std::u16string> path = values.Text(u"GDFBinaryPath");
  if (!path) return std::nullopt;
  registration.gdfBinaryPath = std::move(*path);
  registration.gameInstallPath = values.Text(u"GameInstallPath").value_or(u"");
  registration.name = values.Text(u"Name").value_or(u"");
  registration.installScope = values.Dword(u"InstallScope");
  registration.language = static_cast<std::uint16_t>(values.Dword(u"Language"));
  registration.thumbnail = ReadThumbnail(values);
  return registration;
}

// Every registration of the scopes named, in that order.
std::vector<GameRegistration> ListIn(RegistryStore& store,
                                     const std::vector<std::u16string>& scopes) {
  std::vector<GameRegistration> registrations;
  for (const std::u16string& scope : scopes) {
    auto games = ScopeKey(store, scope, false);
    if (!games) continue;
    for (const std::u16string& name : store.SubkeyNames(*games)) {
      if (auto registration = ReadRegistration(store, *games, name, scope)) {
        registrations.push_back(std::move(*registration));
      }
    }
  }
  return registrations;
}

}  // namespace

std::vector<GameRegistration> ListGameRegistrations() {
  RegistryStore store(MachineDatabase());
  return ListIn(store, VisibleScopes());
}

std::vector<GameRegistration> ListAllGameRegistrations() {
  RegistryStore store(MachineDatabase());
  std::vector<std::u16string> scopes = {kAllUsers};
  if (auto gameUx = store.OpenKey(store.RootKey(RegistryRoot::kLocalMachine), kGameUxKey, false)) {
    for (std::u16string& name : store.SubkeyNames(*gameUx)) {
      if (IsUserScope(name)) scopes.push_back(std::move(name));
    }
  }
  return ListIn(store, scopes);
}

std::optional<GameRegistration> FindGameRegistration(std::u16string_view gdfBinaryPath) {
  for (GameRegistration& registration : ListGameRegistrations()) {
    if (EqualsIgnoreCase(registration.gdfBinaryPath, gdfBinaryPath)) return registration;
  }
  return std::nullopt;
}

std::optional<GameRegistration> FindGameRegistration(const GUID& instanceId) {
  RegistryStore store(MachineDatabase());
  for (const std::u16string& scope : VisibleScopes()) {
    auto games = ScopeKey(store, scope, false);
    if (!games) continue;
    if (auto found = ReadRegistration(store, *games, GuidText(instanceId), scope)) return found;
  }
  return std::nullopt;
}

bool StoreGameRegistration(const GameRegistration& registration) {
  RegistryStore store(MachineDatabase());
  std::u16string scope = kAllUsers;
  if (registration.installScope == kCurrentUserScope) {
    std::optional<std::u16string> sid = registration.owner;
    if (sid->empty()) sid = UserSid(UserName());
    if (!sid) return false;
    scope = *sid;
  }
  auto games = ScopeKey(store, scope, true);
  if (!games) return false;
  std::vector<RegistryValue> values = {
      {u"GameInstallPath", kRegSz, RegistryStringData(registration.gameInstallPath)},
      {u"Name", kRegSz, RegistryStringData(registration.name)},
      {u"InstallScope", kRegDword, DwordData(registration.installScope)},
      {u"Language", kRegDword, DwordData(registration.language)}};
  AddThumbnailValues(registration.thumbnail, &values);
  // The module path last; one transaction: a registration is whole or not there.
  values.push_back({u"GDFBinaryPath", kRegSz, RegistryStringData(registration.gdfBinaryPath)});
  return store.WriteKey(*games, GuidText(registration.instanceId), values).has_value();
}

bool DeleteGameRegistration(const GUID& instanceId) {
  RegistryStore store(MachineDatabase());
  for (const std::u16string& scope : VisibleScopes()) {
    auto games = ScopeKey(store, scope, false);
    if (!games) continue;
    if (auto key = store.OpenKey(*games, GuidText(instanceId), false)) {
      return store.DeleteTree(*key);
    }
  }
  return false;
}

}  // namespace standin
