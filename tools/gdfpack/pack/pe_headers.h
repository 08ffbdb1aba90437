// The headers of a PE image as the PE/COFF format names their fields: the
// DOS header, the signature, the COFF file header, the optional header
// (PE32 and PE32+) and a section header, each written field by field in the
// format's order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/gdfpack/pack/byte_writer.h"

namespace pe_writer {

// IMAGE_DOS_HEADER: the header of a DOS program, here one without a
// program; only peHeaderOffset (e_lfanew) matters to Windows.
struct DosHeader {
  std::uint16_t bytesOnLastPage = 0;         // e_cblp
  std::uint16_t pages = 0;                   // e_cp
  std::uint16_t relocations = 0;             // e_crlc
  std::uint16_t headerParagraphs = 0;        // e_cparhdr
  std::uint16_t minimumExtraParagraphs = 0;  // e_minalloc
  std::uint16_t maximumExtraParagraphs = 0;  // e_maxalloc
  std::uint16_t initialSs = 0;               // e_ss
  std::uint16_t initialSp = 0;               // e_sp
  std::uint16_t checksum = 0;                // e_csum
  std::uint16_t initialIp = 0;               // e_ip
  std::uint16_t initialCs = 0;               // e_cs
  std::uint16_t relocationTableOffset = 0;   // e_lfarlc
  std::uint16_t overlayNumber = 0;           // e_ovno
  std::uint32_t peHeaderOffset = 0;          // e_lfanew
};
inline constexpr std::size_t kDosHeaderSize = 64;

// What starts the PE header, at the DOS header's peHeaderOffset.
inline constexpr std::string_view kPeSignature{"PE\0\0", 4};

// IMAGE_FILE_HEADER, the COFF file header.
struct FileHeader {
  std::uint16_t machine = 0;
  std::uint16_t numberOfSections = 0;
  std::uint32_t timeDateStamp = 0;
  std::uint32_t pointerToSymbolTable = 0;
  std::uint32_t numberOfSymbols = 0;
  std::uint16_t sizeOfOptionalHeader = 0;
  std::uint16_t characteristics = 0;
};

inline constexpr std::uint16_t kMachineI386 = 0x014C;   // IMAGE_FILE_MACHINE_I386
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;  // IMAGE_FILE_MACHINE_AMD64
// FileHeader::characteristics (IMAGE_FILE_...).
inline constexpr std::uint16_t kFileExecutableImage = 0x0002;
inline constexpr std::uint16_t kFileLargeAddressAware = 0x0020;
inline constexpr std::uint16_t kFile32BitMachine = 0x0100;
inline constexpr std::uint16_t kFileDll = 0x2000;

// IMAGE_DATA_DIRECTORY.
struct DataDirectory {
  std::uint32_t virtualAddress = 0;
  std::uint32_t size = 0;
};
inline constexpr std::size_t kDataDirectoryCount = 16;
inline constexpr std::size_t kResourceDirectory = 2;  // IMAGE_DIRECTORY_ENTRY_RESOURCE

// IMAGE_OPTIONAL_HEADER32 and IMAGE_OPTIONAL_HEADER64 as one set of fields:
// PE32 has baseOfData, and holds the image base, stack and heap sizes in 32
// bits; PE32+ holds them in 64 and has no baseOfData.
struct OptionalHeader {
  bool pe32plus = true;
  std::uint8_t majorLinkerVersion = 0;
  std::uint8_t minorLinkerVersion = 0;
  std::uint32_t sizeOfCode = 0;
  std::uint32_t sizeOfInitializedData = 0;
  std::uint32_t sizeOfUninitializedData = 0;
  std::uint32_t addressOfEntryPoint = 0;
  std::uint32_t baseOfCode = 0;
  std::uint32_t baseOfData = 0;  // PE32 only
  std::uint64_t imageBase = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::uint16_t majorOperatingSystemVersion = 0;
  std::uint16_t minorOperatingSystemVersion = 0;
  std::uint16_t majorImageVersion = 0;
  std::uint16_t minorImageVersion = 0;
  std::uint16_t majorSubsystemVersion = 0;
  std::uint16_t minorSubsystemVersion = 0;
  std::uint32_t win32VersionValue = 0;
  std::uint32_t sizeOfImage = 0;
  std::uint32_t sizeOfHeaders = 0;
  std::uint32_t checkSum = 0;
  std::uint16_t subsystem = 0;
  std::uint16_t dllCharacteristics = 0;
  std::uint64_t sizeOfStackReserve = 0;
  std::uint64_t sizeOfStackCommit = 0;
  std::uint64_t sizeOfHeapReserve = 0;
  std::uint64_t sizeOfHeapCommit = 0;
  std::uint32_t loaderFlags = 0;
  std::array<DataDirectory, kDataDirectoryCount> dataDirectories = {};
};

inline constexpr std::uint16_t kPe32Magic = 0x10B;
inline constexpr std::uint16_t kPe32PlusMagic = 0x20B;
inline constexpr std::uint16_t kSubsystemWindowsGui = 2;
// OptionalHeader::dllCharacteristics (IMAGE_DLLCHARACTERISTICS_...).
inline constexpr std::uint16_t kDllHighEntropyVa = 0x0020;
inline constexpr std::uint16_t kDllDynamicBase = 0x0040;
inline constexpr std::uint16_t kDllNxCompat = 0x0100;
inline constexpr std::uint16_t kDllNoSeh = 0x0400;
// Where CheckSum lies from the optional header's start, in both forms.
inline constexpr std::size_t kCheckSumOffset = 64;

// The optional header's size as written, its data directories included:
// 224 bytes (PE32) or 240 (PE32+).
std::uint16_t OptionalHeaderSize(bool pe32plus);

// IMAGE_SECTION_HEADER.
struct SectionHeader {
  std::array<char, 8> name = {};
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t sizeOfRawData = 0;
  std::uint32_t pointerToRawData = 0;
  std::uint32_t pointerToRelocations = 0;
  std::uint32_t pointerToLinenumbers = 0;
  std::uint16_t numberOfRelocations = 0;
  std::uint16_t numberOfLinenumbers = 0;
  std::uint32_t characteristics = 0;
};
inline constexpr std::size_t kSectionHeaderSize = 40;
// SectionHeader::characteristics (IMAGE_SCN_...).
inline constexpr std::uint32_t kSectionInitializedData = 0x00000040;
inline constexpr std::uint32_t kSectionMemoryRead = 0x40000000;

void WriteDosHeader(ByteWriter* out, const DosHeader& header);
void WriteFileHeader(ByteWriter* out, const FileHeader& header);
void WriteOptionalHeader(ByteWriter* out, const OptionalHeader& header);
void WriteSectionHeader(ByteWriter* out, const SectionHeader& header);

}  // namespace pe_writer
