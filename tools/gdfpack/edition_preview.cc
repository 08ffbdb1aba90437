#include "tools/gdfpack/edition_preview.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "identity/upgrade_keys.h"
#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"
#include "standin/process/event_log.h"
#include "standin/shell/lnk_file.h"

namespace gdfpack {

namespace {

namespace fs = std::filesystem;

// Runs `program` in `folder` on the machine `machine`, without arguments
// but -log `log` when one is named, its platform calls traced to `trace`.
// The exit status, or -1.
int RunTool(const std::string& program, const std::string& folder, const std::string& machine,
            const std::string& trace, const std::string& log) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("QUORVANE_MACHINE", machine.c_str(), 1);
    setenv("QUORVANE_TRACE", trace.c_str(), 1);
    // The tool writes nothing; whatever the platform draws (message boxes)
    // is read back from the machine's log instead.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    // The log is a host file outside the machine: drive Z: names it.
    const std::string logPath = "Z:" + log;
    if (log.empty()) {
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(program.c_str(), program.c_str(), "-log", logPath.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the trace holds a call of `method` that succeeded.
bool Succeeded(const std::string& trace, const std::string& method) {
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t at = line.find(' ');
    if (at == std::string::npos || line.compare(at + 1, method.size() + 1, method + "(") != 0) {
      continue;
    }
    std::size_t result = line.rfind(") = 0x");
    if (result == std::string::npos) continue;
    // S_OK or S_FALSE, as a success is tested by sign.
    const std::string code = line.substr(result + 4);
    if (code == "0x00000000" || code == "0x00000001" || code == "0x0" || code == "0x1") {
      return true;
    }
  }
  return false;
}

bool HasUpgradeEntries() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, MACHINE_UPGRADE_KEY_PATH, 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  WCHAR name[256];
  bool any = RegEnumKeyW(key, 0, name, 256) == ERROR_SUCCESS;
  RegCloseKey(key);
  return any;
}

void ReadShortcuts(EditionPreview* preview) {
  const standin::MachineSettings settings = standin::ReadSettings();
  const std::u16string root =
      standin::SpecialFolderPath(CSIDL_COMMON_APPDATA, settings, settings.user) +
      u"\\Microsoft\\Windows\\GameExplorer";
  std::string host;
  if (!standin::WindowsToHostPath(root, &host) || !fs::is_directory(host)) return;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(host)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    PreviewShortcut shortcut;
    std::string relative = fs::relative(file, host).string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    shortcut.path = standin::Utf16ToUtf8(root) + "\\" + relative;
    std::ifstream stream(file, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    standin::ShellLinkData link;
    if (standin::ReadShellLink(bytes.str(), &link)) {
      shortcut.readable = true;
      shortcut.target = standin::Utf16ToUtf8(link.target);
      shortcut.hasArguments = link.arguments.has_value();
      if (link.arguments) shortcut.arguments = standin::Utf16ToUtf8(*link.arguments);
      shortcut.hasWorkingDirectory = link.workingDirectory.has_value();
      if (link.workingDirectory) {
        shortcut.workingDirectory = standin::Utf16ToUtf8(*link.workingDirectory);
      }
    }
    preview->shortcuts.push_back(shortcut);
  }
}

// The run log: UTF-16LE after its byte order mark, as UTF-8 lines without
// carriage returns.
std::string ReadRunLog(const std::string& file) {
  std::ifstream stream(file, std::ios::binary);
  std::stringstream bytes;
  bytes << stream.rdbuf();
  const std::string data = bytes.str();
  if (data.size() < 2 || data.compare(0, 2, "\xFF\xFE") != 0) return data;
  std::u16string units;
  for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                            (static_cast<unsigned char>(data[i + 1]) << 8));
    if (unit != u'\r') units += unit;
  }
  return standin::Utf16ToUtf8(units);
}

}  // namespace

bool PreviewEdition(standin::Edition edition, const std::string& module,
                    const std::u16string& gameFolder, const std::string& quorvane,
                    EditionPreview* preview, std::string* error, bool withLog) {
  char pattern[] = "/tmp/gdfpack-check-XXXXXX";
  if (!mkdtemp(pattern)) {
    *error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  const std::string root = pattern;
  const std::string machine = root + "/machine";
  bool made = false;
  try {
    standin::MachineSettings settings;
    settings.edition = edition;
    settings.skipPause = true;
    standin::InitMachine(machine, settings);
    standin::UseMachineFolder(machine);
    std::string hostFolder;
    if (!standin::WindowsToHostPath(gameFolder, &hostFolder)) {
      *error =
          "the game folder '" + standin::Utf16ToUtf8(gameFolder) + "' is not a path on drive C:";
    } else {
      fs::create_directories(hostFolder);
      std::ofstream(hostFolder + "/game_gdf.dll", std::ios::binary) << module;
      preview->edition = edition;
      const std::string trace = root + "/trace.txt";
      const std::string log = withLog ? root + "/quorvane.log" : "";
      preview->exitStatus = RunTool(quorvane, hostFolder, machine, trace, log);
      if (withLog) preview->log = ReadRunLog(log);
      std::ifstream traceStream(trace);
      std::stringstream traceText;
      traceText << traceStream.rdbuf();
      // The run changed the machine: read it afresh.
      standin::UseMachineFolder("");
      standin::UseMachineFolder(machine);
      if (Succeeded(traceText.str(), "IGameExplorer2::InstallGame")) {
        preview->mechanism = "IGameExplorer2::InstallGame (the Games Explorer keeps the tasks)";
      } else if (Succeeded(traceText.str(), "IGameExplorer::AddGame")) {
        preview->mechanism = "IGameExplorer::AddGame, then the tool's task shortcuts";
      } else if (HasUpgradeEntries()) {
        preview->mechanism =
            "an upgrade entry under GamesToFindOnWindowsUpgrade, then the tool's task shortcuts";
      } else {
        preview->mechanism = "nothing registered";
      }
      ReadShortcuts(preview);
      for (const standin::MachineEvent& event : standin::ReadEvents()) {
        if (event.kind == "MessageBox")
          preview->messageBoxes.push_back(event.caption + ": " + event.text);
      }
      made = true;
    }
  } catch (const std::exception& e) {
    *error = std::string("cannot make a simulated machine: ") + e.what();
  }
  standin::UseMachineFolder("");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return made;
}

}  // namespace gdfpack
