/*
 * Turns the header structs into bytes, one writer call for each field, so the order of calls is
 * the file layout and compiler padding in the structs never reaches the image. Values are written
 * as given: sizes, offsets and counts that must agree with the rest of the image are the caller's
 * to fill in. Each function carries on where the writer stands, so a caller with one writer must
 * go in file order: DOS header, signature, file header, optional header, section header.
 */
#include "tools/gdfpack/pack/pe_headers.h"

namespace pe_writer {

namespace {

// A field that PE32 holds in 32 bits and PE32+ in 64.
void WriteAddressSized(ByteWriter* out, bool pe32plus, std::uint64_t value) {
  if (pe32plus) {
    out->U64(value);
  } else {
    // Keeps only the low 32 bits, so a PE32 value must fit: 0x10000000 does, while 0x180000000
    // would come out as 0x80000000.
    out->U32(static_cast<std::uint32_t>(value));
  }
}

// The standard fields, up to the image base.
void WriteStandardFields(ByteWriter* out, const OptionalHeader& header) {
  out->U16(header.pe32plus ? kPe32PlusMagic : kPe32Magic);
  out->U8(header.majorLinkerVersion);
  out->U8(header.minorLinkerVersion);
  out->U32(header.sizeOfCode);
  out->U32(header.sizeOfInitializedData);
  out->U32(header.sizeOfUninitializedData);
  out->U32(header.addressOfEntryPoint);
  out->U32(header.baseOfCode);
  // These 4 bytes make up for PE32's shorter image base: 28 + 4 and 24 + 8 both put
  // sectionAlignment at 32, which is why kCheckSumOffset holds in both forms.
  if (!header.pe32plus) out->U32(header.baseOfData);
}

// The Windows-specific fields, from the image base to the number of data
// directories.
void WriteWindowsFields(ByteWriter* out, const OptionalHeader& header) {
  WriteAddressSized(out, header.pe32plus, header.imageBase);
  out->U32(header.sectionAlignment);
  out->U32(header.fileAlignment);
  out->U16(header.majorOperatingSystemVersion);
  out->U16(header.minorOperatingSystemVersion);
  out->U16(header.majorImageVersion);
  out->U16(header.minorImageVersion);
  out->U16(header.majorSubsystemVersion);
  out->U16(header.minorSubsystemVersion);
  out->U32(header.win32VersionValue);
  out->U32(header.sizeOfImage);
  out->U32(header.sizeOfHeaders);
  out->U32(header.checkSum);
  out->U16(header.subsystem);
  out->U16(header.dllCharacteristics);
  WriteAddressSized(out, header.pe32plus, header.sizeOfStackReserve);
  WriteAddressSized(out, header.pe32plus, header.sizeOfStackCommit);
  WriteAddressSized(out, header.pe32plus, header.sizeOfHeapReserve);
  WriteAddressSized(out, header.pe32plus, header.sizeOfHeapCommit);
  out->U32(header.loaderFlags);
  out->U32(static_cast<std::uint32_t>(header.dataDirectories.size()));
}

}  // namespace

// 96 or 112 bytes of fixed fields plus 16 directories of 8 bytes; a change to kDataDirectoryCount
// must be carried into both numbers.
std::uint16_t OptionalHeaderSize(bool pe32plus) { return pe32plus ? 240 : 224; }

void WriteDosHeader(ByteWriter* out, const DosHeader& header) {
  out->Bytes("MZ");  // e_magic
  out->U16(header.bytesOnLastPage);
  out->U16(header.pages);
  out->U16(header.relocations);
  out->U16(header.headerParagraphs);
  out->U16(header.minimumExtraParagraphs);
  out->U16(header.maximumExtraParagraphs);
  out->U16(header.initialSs);
  out->U16(header.initialSp);
  out->U16(header.checksum);
  out->U16(header.initialIp);
  out->U16(header.initialCs);
  out->U16(header.relocationTableOffset);
  out->U16(header.overlayNumber);
  // 28 bytes are written so far; these 32 bring peHeaderOffset to 60 (0x3C), where loaders read
  // it.
  out->Zeros(8 + 2 + 2 + 20);  // e_res[4], e_oemid, e_oeminfo, e_res2[10]
  out->U32(header.peHeaderOffset);
}

void WriteFileHeader(ByteWriter* out, const FileHeader& header) {
  out->U16(header.machine);
  out->U16(header.numberOfSections);
  out->U32(header.timeDateStamp);
  out->U32(header.pointerToSymbolTable);
  out->U32(header.numberOfSymbols);
  out->U16(header.sizeOfOptionalHeader);
  out->U16(header.characteristics);
}

void WriteOptionalHeader(ByteWriter* out, const OptionalHeader& header) {
  WriteStandardFields(out, header);
  WriteWindowsFields(out, header);
  for (const DataDirectory& directory : header.dataDirectories) {
    out->U32(directory.virtualAddress);
    out->U32(directory.size);
  }
}

void WriteSectionHeader(ByteWriter* out, const SectionHeader& header) {
  // All 8 bytes go out, zero padding included, since the field has a fixed width: ".rsrc" is
  // followed by three zeros.
  out->Bytes({header.name.data(), header.name.size()});
  out->U32(header.virtualSize);
  out->U32(header.virtualAddress);
  out->U32(header.sizeOfRawData);
  out->U32(header.pointerToRawData);
  out->U32(header.pointerToRelocations);
  out->U32(header.pointerToLinenumbers);
  out->U16(header.numberOfRelocations);
  out->U16(header.numberOfLinenumbers);
  out->U32(header.characteristics);
}

}  // namespace pe_writer
