#include "tests/testing/task_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "identity/upgrade_keys.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"
#include "standin/shell/lnk_file.h"

namespace testing_support {

void WriteUpgradeEntryFor(const std::u16string& entryName, const std::u16string& modulePath) {
  std::u16string path = std::u16string(MACHINE_UPGRADE_KEY_PATH) + u"\\" + entryName;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, UPGRADE_VALUE_MODULE_PATH, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(modulePath.c_str()),
                           static_cast<DWORD>((modulePath.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::u16string GuidText(const GUID& guid) {
  WCHAR text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

std::u16string GameTaskRoot(int csidl) {
  const standin::MachineSettings settings = standin::ReadSettings();
  return standin::SpecialFolderPath(csidl, settings, settings.user) +
         u"\\Microsoft\\Windows\\GameExplorer";
}

std::u16string CommonTaskFolder(const GUID& guid) {
  return GameTaskRoot() + u"\\" + GuidText(guid);
}

bool Exists(const std::u16string& windowsPath) {
  std::string host;
  return standin::WindowsToHostPath(windowsPath, &host) && std::filesystem::exists(host);
}

std::map<std::string, std::string> ReadTaskTree(const std::u16string& folder) {
  std::map<std::string, std::string> tree;
  std::string root;
  if (!standin::WindowsToHostPath(folder, &root) || !std::filesystem::is_directory(root)) {
    return tree;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    standin::ShellLinkData link;
    std::string description = "(not a shell link)";
    if (standin::ReadShellLink(bytes.str(), &link)) {
      description = standin::Utf16ToUtf8(link.target) + " | " +
                    (link.arguments ? standin::Utf16ToUtf8(*link.arguments) : "-") + " | " +
                    (link.workingDirectory ? standin::Utf16ToUtf8(*link.workingDirectory) : "-");
    }
    tree[std::filesystem::relative(entry.path(), root).string()] = description;
  }
  return tree;
}

}  // namespace testing_support
