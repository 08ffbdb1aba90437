#include "tests/testing/gdf_fixture.h"

#include <filesystem>
#include <fstream>

#include "standin/files/paths.h"

namespace gdf_fixture {

bool WriteModule(const std::string& hostPath, std::string_view bytes,
                 const ModuleOptions& options) {
  const std::string image = pe_writer::BuildResourceModule(
      {{options.type, options.name, std::string(bytes)}}, options.machine);
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  return static_cast<bool>(out);
}

bool WriteModuleAt(std::u16string_view windowsPath, std::string_view bytes,
                   const ModuleOptions& options) {
  std::string host;
  if (!standin::WindowsToHostPath(windowsPath, &host)) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), error);
  if (error) return false;
  return WriteModule(host, bytes, options);
}

}  // namespace gdf_fixture
