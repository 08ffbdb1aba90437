#include "standin/gameux/game_registrations.h"

#include <cstring>

#include "standin/base/guid_string.h"
#include "standin/base/unicode.h"
#include "standin/machine/machine.h"
#include "standin/registry_store/registry_store.h"

namespace standin {
namespace {

constexpr char16_t kGamesKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games";
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegDword = 4;

std::optional<RegistryKeyId> GamesKey(RegistryStore& store, bool create) {
  return store.OpenKey(store.RootKey(RegistryRoot::kLocalMachine), kGamesKey, create);
}

std::optional<GameRegistration> ReadRegistration(RegistryStore& store, RegistryKeyId games,
                                                 const std::u16string& keyName) {
  GameRegistration registration;
  if (!ParseGuid(keyName, &registration.instanceId)) return std::nullopt;
  auto key = store.OpenKey(games, keyName, false);
  if (!key) return std::nullopt;
  // The module path is written last: a registration without it is not
  // complete and does not count.
  auto path = store.GetValue(*key, u"GDFBinaryPath");
  if (!path) return std::nullopt;
  registration.gdfBinaryPath = RegistryStringText(path->data);
  if (auto value = store.GetValue(*key, u"GameInstallPath")) {
    registration.gameInstallPath = RegistryStringText(value->data);
  }
  if (auto value = store.GetValue(*key, u"Name")) {
    registration.name = RegistryStringText(value->data);
  }
  if (auto value = store.GetValue(*key, u"InstallScope"); value && value->data.size() == 4) {
    std::memcpy(&registration.installScope, value->data.data(), 4);
  }
  return registration;
}

}  // namespace

std::vector<GameRegistration> ListGameRegistrations() {
  RegistryStore store(MachineDatabase());
  std::vector<GameRegistration> registrations;
  auto games = GamesKey(store, false);
  if (!games) return registrations;
  for (const std::u16string& name : store.SubkeyNames(*games)) {
    if (auto registration = ReadRegistration(store, *games, name)) {
      registrations.push_back(std::move(*registration));
    }
  }
  return registrations;
}

std::optional<GameRegistration> FindGameRegistration(std::u16string_view gdfBinaryPath) {
  for (GameRegistration& registration : ListGameRegistrations()) {
    if (EqualsIgnoreCase(registration.gdfBinaryPath, gdfBinaryPath)) return registration;
  }
  return std::nullopt;
}

std::optional<GameRegistration> FindGameRegistration(const GUID& instanceId) {
  RegistryStore store(MachineDatabase());
  auto games = GamesKey(store, false);
  if (!games) return std::nullopt;
  return ReadRegistration(store, *games, GuidText(instanceId));
}

bool StoreGameRegistration(const GameRegistration& registration) {
  RegistryStore store(MachineDatabase());
  auto games = GamesKey(store, true);
  if (!games) return false;
  std::string scope(4, '\0');
  std::memcpy(scope.data(), &registration.installScope, 4);
  // One transaction: a registration is whole or not there.
  return store
      .WriteKey(*games, GuidText(registration.instanceId),
                {{u"GameInstallPath", kRegSz, RegistryStringData(registration.gameInstallPath)},
                 {u"Name", kRegSz, RegistryStringData(registration.name)},
                 {u"InstallScope", kRegDword, scope},
                 {u"GDFBinaryPath", kRegSz, RegistryStringData(registration.gdfBinaryPath)}})
      .has_value();
}

bool DeleteGameRegistration(const GUID& instanceId) {
  RegistryStore store(MachineDatabase());
  auto games = GamesKey(store, false);
  if (!games) return false;
  auto key = store.OpenKey(*games, GuidText(instanceId), false);
  return key && store.DeleteTree(*key);
}

}  // namespace standin
