#include "tests/testing/gdf_fixture.h"

#include <filesystem>
#include <fstream>

#include "standin/files/paths.h"

namespace gdf_fixture {

namespace {

bool WriteImage(const std::string& hostPath, const std::string& image) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  return static_cast<bool>(out);
}

// The host path of a Windows path of the current machine, its folders made.
bool HostPathMade(std::u16string_view windowsPath, std::string* host) {
  if (!standin::WindowsToHostPath(windowsPath, host)) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(*host).parent_path(), error);
  return !error;
}

}  // namespace

bool WriteModule(const std::string& hostPath, std::string_view bytes,
                 const ModuleOptions& options) {
  return WriteImage(
      hostPath, pe_writer::BuildResourceModule({{options.type, options.name, std::string(bytes)}},
                                               options.machine));
}

bool WriteModuleAt(std::u16string_view windowsPath, std::string_view bytes,
                   const ModuleOptions& options) {
  std::string host;
  return HostPathMade(windowsPath, &host) && WriteModule(host, bytes, options);
}

bool WriteResourcesAt(std::u16string_view windowsPath,
                      const std::vector<pe_writer::ResourceEntry>& entries,
                      pe_writer::PeMachine machine) {
  std::string host;
  return HostPathMade(windowsPath, &host) &&
         WriteImage(host, pe_writer::BuildResourceModule(entries, machine));
}

}  // namespace gdf_fixture
