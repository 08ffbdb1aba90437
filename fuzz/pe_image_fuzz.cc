// libFuzzer target for the PE reader: any bytes are parsed and searched for
// resources; every location it reports must lie inside the buffer, and so
// must a certificate table it calls sound.  The same
// input also drives the resource-module writer: what it writes must read back
// exactly, and a damaged copy must still be read safely.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "standin/loader/certificate_table.h"
#include "standin/loader/pe_image.h"
#include "tools/gdfpack/pack/pe_writer.h"

namespace {

using standin::PeImage;
using standin::ResourceKey;
using standin::ResourceLocation;
using standin::ResourceLookup;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Looks a resource up and checks what the reader says about it.
void Probe(const PeImage& image, std::string_view bytes, const ResourceKey& type,
           const ResourceKey& name) {
  ResourceLocation location;
  if (image.FindResource(type, name, &location) != ResourceLookup::kFound) return;
  Check(location.offset <= bytes.size() && location.size <= bytes.size() - location.offset);
  ResourceLocation again;
  Check(image.ResourceAt(location.dataEntryOffset, &again));
  Check(again.offset == location.offset && again.size == location.size);
  // Touch every byte, so that a wrong location shows under the sanitizers.
  volatile unsigned sum = 0;
  for (std::size_t i = 0; i < location.size; ++i)
    sum = sum + static_cast<unsigned char>(bytes[location.offset + i]);
}

void ReadImage(std::string_view bytes, std::u16string_view someText) {
  PeImage image;
  if (!image.Parse(bytes)) return;
  Probe(image, bytes, ResourceKey::Text(u"DATA"), ResourceKey::Text(u"__GDF_XML"));
  Probe(image, bytes, ResourceKey::Text(u"data"), ResourceKey::Text(u"__gdf_xml"));
  Probe(image, bytes, ResourceKey::Id(10), ResourceKey::Id(1));
  Probe(image, bytes, ResourceKey::Id(0), ResourceKey::Id(0));
  ResourceKey key;
  if (standin::ParseResourceKey(someText, &key)) {
    Probe(image, bytes, key, key);
    Probe(image, bytes, ResourceKey::Text(u"DATA"), key);
  }
  for (std::uint32_t rva : {0u, 0x1000u, 0xFFFFFFFFu}) {
    std::size_t offset;
    for (std::uint32_t size : {0u, 1u, 0x200u, 0xFFFFFFFFu}) {
      if (image.RvaToOffset(rva, size, &offset))
        Check(offset <= bytes.size() && size <= bytes.size() - offset);
    }
  }
  // A sound certificate table lies within the file, past the image's data.
  const standin::CertificateTableReport table = standin::InspectCertificateTable(image);
  if (table.state == standin::CertificateTableState::kSound) {
    Check(table.offset >= image.imageDataEnd() && table.offset <= bytes.size() &&
          table.size <= bytes.size() - table.offset && table.entries > 0);
  }
}

// Resource entries made from the input: a few types and names, strings or
// IDs, each with a slice of the input as its bytes.
std::vector<pe_writer::ResourceEntry> EntriesFrom(std::string_view input) {
  std::vector<pe_writer::ResourceEntry> entries;
  std::size_t at = 0;
  while (at + 3 <= input.size() && entries.size() < 6) {
    const auto control = static_cast<std::uint8_t>(input[at]);
    const auto id = static_cast<std::uint8_t>(input[at + 1]);
    const std::size_t length = static_cast<std::uint8_t>(input[at + 2]) % 64;
    at += 3;
    const std::u16string text =
        control & 4 ? u"name" + std::u16string(1, char16_t(u'A' + id % 26)) : u"__GDF_XML";
    pe_writer::ResourceName type = control & 1 ? pe_writer::ResourceName(std::uint16_t(id % 4 + 1))
                                               : pe_writer::ResourceName(u"DATA");
    pe_writer::ResourceName name =
        control & 2 ? pe_writer::ResourceName(std::uint16_t(id)) : pe_writer::ResourceName(text);
    const std::string bytes(input.substr(at, length));
    at += bytes.size();
    entries.push_back({type, name, bytes, static_cast<std::uint16_t>(control & 8 ? 0x0409 : 0)});
  }
  return entries;
}

void RoundTrip(std::string_view input) {
  const std::vector<pe_writer::ResourceEntry> entries = EntriesFrom(input);
  std::string module;
  try {
    module = pe_writer::BuildResourceModule(
        entries, input.size() % 2 ? pe_writer::PeMachine::kX86 : pe_writer::PeMachine::kX64);
  } catch (const std::invalid_argument&) {
    return;  // two entries with the same type, name and language
  }
  PeImage image;
  Check(image.Parse(module));
  for (const pe_writer::ResourceEntry& entry : entries) {
    auto key = [](const pe_writer::ResourceName& name) {
      return name.isId ? ResourceKey::Id(name.id) : ResourceKey::Text(name.text);
    };
    ResourceLocation location;
    Check(image.FindResource(key(entry.type), key(entry.name), &location) ==
          ResourceLookup::kFound);
    // With one language per name, the entry found is this one; with two the
    // neutral one is preferred, so compare only when the languages agree.
    if (location.language == entry.language) {
      Check(module.substr(location.offset, location.size) == entry.bytes);
    }
  }
  // Damage the module where the input says, and read it again.
  if (input.size() >= 4 && !module.empty()) {
    const std::size_t where =
        (static_cast<std::uint8_t>(input[0]) | static_cast<std::uint8_t>(input[1]) << 8) %
        module.size();
    module[where] = input[2];
    module[(where + 1) % module.size()] = input[3];
    ReadImage(module, u"#1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size && i < 16; i += 2) {
    text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  ReadImage(bytes, text);
  RoundTrip(bytes);
  return 0;
}
