// The image around the resource section: the headers of a DLL without
// code, whose one section is .rsrc, and the image checksum.
#include "tools/gdfpack/pack/pe_writer.h"

#include "tools/gdfpack/pack/byte_writer.h"
#include "tools/gdfpack/pack/pe_headers.h"
#include "tools/gdfpack/pack/resource_section.h"

namespace pe_writer {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kHeadersSize = 0x200;    // one file-alignment unit
constexpr std::uint32_t kResourceRva = 0x1000;   // the one section, first page
constexpr std::uint32_t kPeHeaderOffset = 0x40;  // right after the DOS header
static_assert(kPeHeaderOffset == kDosHeaderSize);

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// The .rsrc section's size in memory and in the file.
struct SectionSizes {
  std::uint32_t virtualSize;
  std::uint32_t rawSize;
};

// A DOS header with no DOS program, pointing at the PE header.
DosHeader DosStub() {
  DosHeader dos;
  dos.bytesOnLastPage = 0x90;
  dos.pages = 3;
  dos.headerParagraphs = 4;
  dos.maximumExtraParagraphs = 0xFFFF;
  dos.initialSp = 0xB8;
  dos.relocationTableOffset = 0x40;
  dos.peHeaderOffset = kPeHeaderOffset;
  return dos;
}

FileHeader DllFileHeader(bool pe32plus) {
  FileHeader file;
  file.machine = pe32plus ? kMachineAmd64 : kMachineI386;
  file.numberOfSections = 1;
  file.timeDateStamp = 0;  // reproducible output
  file.sizeOfOptionalHeader = OptionalHeaderSize(pe32plus);
  file.characteristics =
      kFileExecutableImage | kFileDll | (pe32plus ? kFileLargeAddressAware : kFile32BitMachine);
  return file;
}

// A DLL without code or entry point that Windows XP (x86: 5.1; x64: 5.2)
// and later load; its checksum is filled in once the image is whole.
OptionalHeader DllOptionalHeader(bool pe32plus, const SectionSizes& section) {
  OptionalHeader optional;
  optional.pe32plus = pe32plus;
  optional.majorLinkerVersion = 14;
  optional.sizeOfInitializedData = section.rawSize;
  optional.baseOfCode = kResourceRva;
  optional.baseOfData = kResourceRva;
  optional.imageBase = pe32plus ? 0x180000000ull : 0x10000000u;
  optional.sectionAlignment = kSectionAlignment;
  optional.fileAlignment = kFileAlignment;
  const std::uint16_t minorVersion = pe32plus ? 2 : 1;
  optional.majorOperatingSystemVersion = 5;
  optional.minorOperatingSystemVersion = minorVersion;
  optional.majorSubsystemVersion = 5;
  optional.minorSubsystemVersion = minorVersion;
  optional.sizeOfImage = kResourceRva + AlignUp(section.virtualSize, kSectionAlignment);
  optional.sizeOfHeaders = kHeadersSize;
  optional.subsystem = kSubsystemWindowsGui;
  optional.dllCharacteristics =
      kDllDynamicBase | kDllNxCompat | kDllNoSeh | (pe32plus ? kDllHighEntropyVa : 0);
  optional.sizeOfStackReserve = 0x100000;
  optional.sizeOfStackCommit = 0x1000;
  optional.sizeOfHeapReserve = 0x100000;
  optional.sizeOfHeapCommit = 0x1000;
  optional.dataDirectories[kResourceDirectory] = {kResourceRva, section.virtualSize};
  return optional;
}

SectionHeader ResourceSectionHeader(const SectionSizes& section) {
  SectionHeader header;
  header.name = {'.', 'r', 's', 'r', 'c'};
  header.virtualSize = section.virtualSize;
  header.virtualAddress = kResourceRva;
  header.sizeOfRawData = section.rawSize;
  header.pointerToRawData = kHeadersSize;
  header.characteristics = kSectionInitializedData | kSectionMemoryRead;
  return header;
}

// The image checksum: 16-bit one's-complement-style sum of the file with
// the checksum field taken as zero, plus the file's length.
std::uint32_t ImageChecksum(const std::string& image, std::size_t checksumAt) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i + 1 < image.size(); i += 2) {
    if (i == checksumAt || i == checksumAt + 2) continue;
    sum += static_cast<std::uint8_t>(image[i]) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(image[i + 1])) << 8);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + image.size());
}

}  // namespace

std::string BuildResourceModule(const std::vector<ResourceEntry>& entries, PeMachine machine) {
  const std::string section = BuildResourceSection(GroupResources(entries), kResourceRva);
  const std::uint32_t sectionSize = static_cast<std::uint32_t>(section.size());
  const SectionSizes sizes = {sectionSize, AlignUp(sectionSize, kFileAlignment)};
  const bool pe32plus = machine == PeMachine::kX64;

  std::string image(kHeadersSize + sizes.rawSize, '\0');
  ByteWriter headers(&image, 0);
  WriteDosHeader(&headers, DosStub());
  headers.Bytes(kPeSignature);
  WriteFileHeader(&headers, DllFileHeader(pe32plus));
  const std::size_t checksumAt = headers.at() + kCheckSumOffset;
  WriteOptionalHeader(&headers, DllOptionalHeader(pe32plus, sizes));
  WriteSectionHeader(&headers, ResourceSectionHeader(sizes));
  ByteWriter(&image, kHeadersSize).Bytes(section);

  ByteWriter(&image, checksumAt).U32(ImageChecksum(image, checksumAt));
  return image;
}

}  // namespace pe_writer
