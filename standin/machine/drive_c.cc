#include "standin/machine/drive_c.h"

#include <filesystem>
#include <system_error>

#include "standin/database/database_failure.h"

namespace fs = std::filesystem;

namespace standin {
namespace {

// The folders of drive C that 64-bit Windows 7 has from the start (the
// "(x86)" and SysWOW64 ones are 32-bit programs' view); <user> is the
// profile name.
constexpr const char* kDriveCLayout[] = {
    "ProgramData",
    "Program Files",
    "Program Files/Common Files",
    "Program Files (x86)",
    "Program Files (x86)/Common Files",
    "Windows/system32",
    "Windows/SysWOW64",
    "users/<user>/AppData/Local",
    "users/<user>/AppData/Roaming",
    "users/<user>/Desktop",
    "users/<user>/Documents",
    "users/Public/Desktop",
    "users/Public/Documents",
};

}  // namespace

std::string DriveCIn(const std::string& folder) { return (fs::path(folder) / "drive_c").string(); }

void LayOutDriveC(const std::string& folder, const std::string& user) {
  const fs::path driveC = DriveCIn(folder);
  for (std::string relative : kDriveCLayout) {
    const std::size_t mark = relative.find("<user>");
    if (mark != std::string::npos) relative.replace(mark, 6, user);
    std::error_code error;
    fs::create_directories(driveC / relative, error);
    if (error) {
      FailMachineSetup("cannot create drive C folder " + relative + ": " + error.message());
    }
  }
}

}  // namespace standin
