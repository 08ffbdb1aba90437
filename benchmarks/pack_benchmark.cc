// Packing the whole GDF binary: GdfBinaryResources (the checks of the files
// against one another, the icon split into its group and images) and
// pe_writer::BuildResourceModule, in memory, for the sample game's binary
// (two languages' GDFs and box art, the icon) and for 30 languages, each
// with the sample GDF and its 256x256 PNG box art.  Pack/Process30Languages
// runs the built `gdfpack` on the 30 languages' files as a whole process
// (fork, exec, wait; reading the files, checking each GDF's XML, writing
// the module), what a build script waits for.  module_KiB is the module's
// size.
//
//   build/native/quorvane_benchmarks --benchmark_filter=Pack
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmarks/child_process.h"
#include "tools/gdfpack/pack/gdf_binary.h"
#include "tools/gdfpack/pack/gdf_xml_check.h"
#include "tools/languages/locale_names.h"
#include "tools/gdfpack/pack/pe_writer.h"

namespace {

namespace fs = std::filesystem;

// 30 locales a game might ship in.
const char* const kLocales[] = {
    "en-US", "de-DE", "fr-FR", "es-ES", "it-IT", "pt-BR", "pt-PT", "nl-NL", "sv-SE", "da-DK",
    "nb-NO", "fi-FI", "pl-PL", "cs-CZ", "sk-SK", "hu-HU", "ro-RO", "bg-BG", "el-GR", "tr-TR",
    "ru-RU", "uk-UA", "ar-SA", "he-IL", "ja-JP", "ko-KR", "zh-CN", "zh-TW", "th-TH", "vi-VN"};

std::string Sample(const std::string& name) {
  const std::string path = std::string(QUORVANE_SOURCE_DIR) + "/samples/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::uint16_t Language(const char* locale) {
  const languages::ParsedLanguage parsed = languages::ParseLanguage(locale);
  if (!parsed.ok()) throw std::runtime_error(parsed.error);
  return parsed.id;
}

// A GDF in `language`, with its gameID read as `gdfpack` reads it.
gdfpack::LanguageGdf Gdf(std::uint16_t language, const std::string& name) {
  gdfpack::LanguageGdf gdf;
  gdf.language = language;
  gdf.file = {name, Sample(name)};
  gdfpack::XmlReading reading;
  std::string error;
  if (!gdfpack::CheckGdfXml(gdf.file.bytes, &error, &reading)) throw std::runtime_error(error);
  gdf.hasGameId = reading.hasGameId;
  gdf.gameId = reading.gameId;
  return gdf;
}

// The sample game's whole binary, as `gdfpack` reads it.
gdfpack::GdfBinary SampleBinary() {
  gdfpack::GdfBinary binary;
  binary.gdfs.push_back(Gdf(0, "demo_game.xml"));
  binary.gdfs.push_back(Gdf(Language("de-DE"), "demo_game_de.xml"));
  binary.thumbnails.push_back({0, {"box_art.png", Sample("box_art.png")}});
  binary.thumbnails.push_back({Language("de-DE"), {"box_art_de.png", Sample("box_art_de.png")}});
  binary.hasIcon = true;
  binary.icon = {"ostry.ico", Sample("ostry.ico")};
  return binary;
}

gdfpack::GdfBinary ThirtyLanguages() {
  gdfpack::GdfBinary binary;
  const gdfpack::LanguageGdf gdf = Gdf(0, "demo_game.xml");
  const std::string art = Sample("box_art.png");
  for (const char* locale : kLocales) {
    binary.gdfs.push_back(gdf);
    binary.gdfs.back().language = Language(locale);
    binary.thumbnails.push_back({Language(locale), {"box_art.png", art}});
  }
  return binary;
}

void Pack(benchmark::State& state, const gdfpack::GdfBinary& binary) {
  std::size_t size = 0;
  for (auto _ : state) {
    std::vector<pe_writer::ResourceEntry> entries;
    std::string error;
    if (!gdfpack::GdfBinaryResources(binary, &entries, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const std::string module = pe_writer::BuildResourceModule(entries);
    size = module.size();
    benchmark::DoNotOptimize(module.data());
  }
  state.counters["module_KiB"] = static_cast<double>(size) / 1024;
}

void BM_PackSampleBinary(benchmark::State& state) { Pack(state, SampleBinary()); }
BENCHMARK(BM_PackSampleBinary)->Name("Pack/SampleBinary")->Unit(benchmark::kMicrosecond);

void BM_PackThirtyLanguages(benchmark::State& state) { Pack(state, ThirtyLanguages()); }
BENCHMARK(BM_PackThirtyLanguages)->Name("Pack/30Languages")->Unit(benchmark::kMicrosecond);

void BM_PackProcessThirtyLanguages(benchmark::State& state) {
  char pattern[] = "/tmp/quorvane-pack-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::string folder = pattern;
  const std::string samples = std::string(QUORVANE_SOURCE_DIR) + "/samples/";
  const std::string output = folder + "/game_gdf.dll";
  std::vector<std::string> arguments = {QUORVANE_GDFPACK, "-o", output};
  for (const char* locale : kLocales) {
    arguments.push_back(std::string(locale) + "=" + samples + "demo_game.xml");
    arguments.push_back("--thumbnail");
    arguments.push_back(std::string(locale) + "=" + samples + "box_art.png");
  }
  for (auto _ : state) {
    if (bench_process::RunToEnd(arguments) != 0) {
      state.SkipWithError("gdfpack failed");
      break;
    }
  }
  std::error_code ignored;
  if (fs::exists(output)) state.counters["module_KiB"] = fs::file_size(output) / 1024.0;
  fs::remove_all(folder, ignored);
}
BENCHMARK(BM_PackProcessThirtyLanguages)
    ->Name("Pack/Process30Languages")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
