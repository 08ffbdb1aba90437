/*
 * Sets up the benchmarks' game and inspects its drive afterwards. The functions share no state:
 * the module has to be written before the tool runs, and shortcuts are counted once it has ended.
 */
#include "benchmarks/bench_game.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/gdfpack/pack/pe_writer.h"

namespace fs = std::filesystem;

namespace bench_game {

standin::MachineSettings Settings(standin::Edition edition) {
  standin::MachineSettings settings;
  settings.edition = edition;
  settings.skipPause = true;
  return settings;
}

void WriteModule(const std::string& hostFolder) {
  const std::string source = QUORVANE_SOURCE_DIR "/benchmarks/data/five_tasks.xml";
  std::ifstream in(source, std::ios::binary);
  const std::string gdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reading through istreambuf_iterator sets no stream flag at the end, so `!in` means the open
  // failed; an empty file needs its own test.
  if (!in || gdf.empty()) throw std::runtime_error("cannot read " + source);

  const std::string image = pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", gdf}});
  fs::create_directories(hostFolder);
  std::ofstream out(hostFolder + "/game_gdf.dll", std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  // Closing flushes the buffer, so a write that fails only then is still caught by the test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write the module in " + hostFolder);
}

int CountShortcuts(const std::string& driveC) {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(driveC)) {
    const fs::path extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".lnk" || extension == ".url")) ++count;
  }
  return count;
}

}  // namespace bench_game
