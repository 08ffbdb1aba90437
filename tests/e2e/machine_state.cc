#include "tests/e2e/machine_state.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "identity/upgrade_keys.h"
#include "platform/win32.h"
#include "standin/files/paths.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"

namespace e2e {

namespace {

std::size_t EntryCount(HKEY root, const WCHAR* path) {
  std::size_t entries = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    WCHAR name[256];
    while (RegEnumKeyW(key, static_cast<DWORD>(entries), name, 256) == ERROR_SUCCESS) ++entries;
    RegCloseKey(key);
  }
  return entries;
}

}  // namespace

std::size_t UpgradeEntryCount() { return EntryCount(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH); }

std::size_t UserUpgradeEntryCount() { return EntryCount(HKEY_CURRENT_USER, USER_UPGRADE_KEY_PATH); }

std::vector<std::string> TaskRoots() {
  std::vector<std::string> roots;
  const standin::MachineSettings settings = standin::ReadSettings();
  for (int csidl : {CSIDL_COMMON_APPDATA, CSIDL_LOCAL_APPDATA}) {
    std::string tasks;
    EXPECT_TRUE(
        standin::WindowsToHostPath(standin::SpecialFolderPath(csidl, settings, settings.user) +
                                       u"\\Microsoft\\Windows\\GameExplorer",
                                   &tasks));
    roots.push_back(tasks);
  }
  return roots;
}

std::size_t FileCount(const std::string& folder) {
  namespace fs = std::filesystem;
  std::size_t files = 0;
  if (!fs::exists(folder)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) ++files;
  }
  return files;
}

}  // namespace e2e
