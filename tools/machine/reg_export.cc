#include "tools/machine/reg_export.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "standin/base/unicode.h"
#include "standin/registry_store/registry_path.h"

namespace reg_export {
namespace {

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

// The Registry Editor breaks a hex line once it reaches this many columns.
constexpr std::size_t kHexLineColumns = 77;

// The roots with the abbreviations the Registry Editor also takes.
struct RootName {
  standin::RegistryRoot root;
  const char* abbreviation;
};

const RootName kRoots[] = {
    {standin::RegistryRoot::kLocalMachine, "HKLM"},
    {standin::RegistryRoot::kCurrentUser, "HKCU"},
    {standin::RegistryRoot::kClassesRoot, "HKCR"},
    {standin::RegistryRoot::kUsers, "HKU"},
};

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// "text" with backslashes and double quotes escaped.
std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : standin::Utf16ToUtf8(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The UTF-16 units of string data that holds exactly one terminator, at its
// end, and no control characters: such data is written as "text".
std::optional<std::u16string> PlainString(const std::string& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i < data.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                   (static_cast<unsigned char>(data[i + 1]) << 8));
  }
  if (units.back() != 0) return std::nullopt;
  units.pop_back();
  for (char16_t unit : units) {
    if (unit < 0x20) return std::nullopt;
  }
  return units;
}

std::string HexPrefix(std::uint32_t type) {
  if (type == kRegBinary) return "hex:";
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(type));
  return prefix;
}

// Bytes as "xx,xx,...", broken into lines of the Registry Editor's width
// with a backslash at the end of each line and two spaces at the start of
// the next.  `column` is where the bytes start.
void AppendHex(const std::string& data, std::size_t column, std::string* out) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
    *out += byte;
    if (i + 1 == data.size()) break;
    *out += ',';
    column += 3;
    if (column >= kHexLineColumns) {
      *out += "\\\n  ";
      column = 2;
    }
  }
}

void ExportKey(standin::RegistryStore& store, standin::RegistryKeyId key, const std::string& path,
               std::ostream& out) {
  out << '[' << path << "]\n";
  std::vector<standin::RegistryValue> values = store.Values(key);
  // The default value first, as the Registry Editor writes it.
  for (const standin::RegistryValue& value : values) {
    if (value.name.empty()) out << FormatValue(value) << '\n';
  }
  for (const standin::RegistryValue& value : values) {
    if (!value.name.empty()) out << FormatValue(value) << '\n';
  }
  out << '\n';
  for (const std::u16string& name : store.SubkeyNames(key)) {
    if (std::optional<standin::RegistryKeyId> subkey = store.OpenKey(key, name, false)) {
      ExportKey(store, *subkey, path + "\\" + standin::Utf16ToUtf8(name), out);
    }
  }
}

// Follows `keyPath` down from *id, name by name, so that *path
// gets each name as stored.  False when a key is missing or the path is
// malformed.
bool WalkToKey(standin::RegistryStore& store, std::u16string_view keyPath,
               standin::RegistryKeyId* id, std::string* path) {
  std::vector<std::u16string_view> split;
  if (!standin::SplitKeyPath(keyPath, &split)) return false;
  for (std::u16string_view name : split) {
    std::optional<standin::RegistryKeyId> child = store.OpenKey(*id, name, false);
    std::optional<std::u16string> stored = child ? store.KeyName(*child) : std::nullopt;
    if (!stored) return false;
    *id = *child;
    *path += "\\" + standin::Utf16ToUtf8(*stored);
  }
  return true;
}

}  // namespace

std::optional<KeyName> ParseKeyName(std::string_view text) {
  const std::size_t separator = text.find('\\');
  const std::string_view rootText = text.substr(0, separator);
  for (const RootName& root : kRoots) {
    if (!EqualsAsciiIgnoreCase(rootText, standin::RegistryRootName(root.root)) &&
        !EqualsAsciiIgnoreCase(rootText, root.abbreviation)) {
      continue;
    }
    KeyName key{root.root, {}};
    if (separator == std::string_view::npos) return key;
    std::u16string path = standin::Utf8ToUtf16(text.substr(separator + 1));
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    key.path = std::move(path);
    return key;
  }
  return std::nullopt;
}

std::string FormatValue(const standin::RegistryValue& value) {
  std::string line = value.name.empty() ? "@=" : Quoted(value.name) + "=";
  if (value.type == kRegSz) {
    if (std::optional<std::u16string> text = PlainString(value.data)) return line + Quoted(*text);
  }
  if (value.type == kRegDword && value.data.size() == 4) {
    std::uint32_t number = 0;
    std::memcpy(&number, value.data.data(), 4);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(number));
    return line + text;
  }
  line += HexPrefix(value.type);
  AppendHex(value.data, line.size(), &line);
  return line;
}

bool ExportRegistry(standin::RegistryStore& store, std::string_view key, std::ostream& out,
                    std::string* error) {
  std::vector<std::pair<standin::RegistryKeyId, std::string>> tops;
  if (key.empty()) {
    for (const RootName& root : kRoots) {
      tops.emplace_back(store.RootKey(root.root), standin::RegistryRootName(root.root));
    }
  } else {
    std::optional<KeyName> name = ParseKeyName(key);
    if (!name) {
      *error = "unknown root key in '" + std::string(key) +
               "' (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS, or "
               "HKLM, HKCU, HKCR, HKU)";
      return false;
    }
    standin::RegistryKeyId id = store.RootKey(name->root);
    std::string path = standin::RegistryRootName(name->root);
    if (!WalkToKey(store, name->path, &id, &path)) {
      *error = "no such key: " + std::string(key);
      return false;
    }
    tops.emplace_back(id, path);
  }
  out << "Windows Registry Editor Version 5.00\n\n";
  for (const auto& [id, path] : tops) ExportKey(store, id, path, out);
  return true;
}

}  // namespace reg_export
