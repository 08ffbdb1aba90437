// `quorvane-machine reg export`: the simulated machine's registry, or one key
// of it with everything below, as the text of a .reg file in the format of
// Windows Registry Editor 5.00 (written in UTF-8).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "standin/registry_store/registry_store.h"

namespace reg_export {

// A key named as the Registry Editor names it: "HKEY_LOCAL_MACHINE\Software"
// or with the root abbreviated (HKLM, HKCU, HKCR, HKU), in any letter case.
struct KeyName {
  standin::RegistryRoot root;
  std::u16string path;  // below the root, "" for the root itself
};
std::optional<KeyName> ParseKeyName(std::string_view text);

// One value as its line (or wrapped lines) of a .reg file, without the final
// line break: "name"="text", @=..., dword:, hex:, hex(N):.
std::string FormatValue(const standin::RegistryValue& value);

// Writes the header and then every key with its values, subkeys after their
// parent.  `key` empty: the whole registry.  Returns false with `error` set
// when the key is malformed or does not exist.
bool ExportRegistry(standin::RegistryStore& store, std::string_view key, std::ostream& out,
                    std::string* error);

}  // namespace reg_export
