#include "tests/testing/gdf_fixture.h"

#include <filesystem>
#include <fstream>

#include "standin/files/paths.h"

namespace gdf_fixture {

namespace {

// The host path of `windowsPath`, its folders made; empty when it does not
// resolve or a folder cannot be made.
std::string HostPathWithFolders(std::u16string_view windowsPath) {
  std::string host;
  if (!standin::WindowsToHostPath(windowsPath, &host)) return "";
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), error);
  return error ? "" : host;
}

bool WriteBytes(const std::string& hostPath, const std::string& image) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

bool WriteModule(const std::string& hostPath, std::string_view bytes,
                 const ModuleOptions& options) {
  return WriteBytes(
      hostPath, pe_writer::BuildResourceModule({{options.type, options.name, std::string(bytes)}},
                                               options.machine));
}

bool WriteModuleAt(std::u16string_view windowsPath, std::string_view bytes,
                   const ModuleOptions& options) {
  const std::string host = HostPathWithFolders(windowsPath);
  return !host.empty() && WriteModule(host, bytes, options);
}

bool WriteResourcesAt(std::u16string_view windowsPath,
                      const std::vector<pe_writer::ResourceEntry>& entries) {
  const std::string host = HostPathWithFolders(windowsPath);
  return !host.empty() && WriteBytes(host, pe_writer::BuildResourceModule(entries));
}

}  // namespace gdf_fixture
