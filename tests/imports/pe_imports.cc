/*
 * Turns the raw bytes of a PE file into a ProgramImports. PeImage parses the headers and maps RVAs
 * to file offsets, and the little-endian readers here fetch each field from those offsets.
 * ReadImports takes the header fields first, then walks the import descriptors, the thunks of each
 * DLL and the names they point to. The first step that fails ends the walk with an error message.
 */
#include "tests/imports/pe_imports.h"

#include "standin/loader/pe_image.h"

namespace pe_imports {
namespace {

// A name of exactly 512 characters still passes; one more is refused.
constexpr std::size_t kMaxNameLength = 512;

bool Read16(std::string_view bytes, std::size_t at, std::uint16_t* value) {
  // Subtracting after the first test keeps a huge offset from wrapping, as at + 2 could. With 10
  // bytes and at 9, one byte is left and the read fails.
  if (at > bytes.size() || bytes.size() - at < 2) return false;
  *value = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
  return true;
}

bool Read32(std::string_view bytes, std::size_t at, std::uint32_t* value) {
  std::uint16_t low, high;
  if (!Read16(bytes, at, &low) || !Read16(bytes, at + 2, &high)) return false;
  *value = low | static_cast<std::uint32_t>(high) << 16;
  return true;
}

bool Read64(std::string_view bytes, std::size_t at, std::uint64_t* value) {
  std::uint32_t low, high;
  if (!Read32(bytes, at, &low) || !Read32(bytes, at + 4, &high)) return false;
  *value = low | static_cast<std::uint64_t>(high) << 32;
  return true;
}

// The NUL-terminated ASCII name at `rva`.
bool NameAt(const standin::PeImage& image, std::string_view bytes, std::uint32_t rva,
            std::string* name) {
  std::size_t at;
  // Only the first byte is looked up by RVA; the loop then runs on file offsets, bounded by the
  // end of the file.
  if (!image.RvaToOffset(rva, 1, &at)) return false;
  name->clear();
  while (at < bytes.size() && bytes[at] != '\0') {
    if (name->size() == kMaxNameLength) return false;
    name->push_back(bytes[at++]);
  }
  return at < bytes.size() && !name->empty();
}

}  // namespace

// On failure the program may be partly filled, so its fields count only after true.
bool ReadImports(std::string_view bytes, ProgramImports* program, std::string* error) {
  standin::PeImage image;
  if (!image.Parse(bytes)) {
    *error = "not a PE image";
    return false;
  }
  std::uint32_t peOffset = 0;
  Read32(bytes, 0x3C, &peOffset);  // Parse checked the headers
  // The 4-byte signature and 20-byte file header come first: with peOffset 0x80 the optional
  // header starts at 0x98.
  const std::size_t optional = std::size_t{peOffset} + 24;
  program->machine = image.machine();
  if (!Read16(bytes, optional + 40, &program->osMajor) ||
      !Read16(bytes, optional + 42, &program->osMinor) ||
      !Read16(bytes, optional + 48, &program->subsystemMajor) ||
      !Read16(bytes, optional + 50, &program->subsystemMinor)) {
    *error = "optional header cut short";
    return false;
  }
  // Four stack and heap sizes are 8 bytes wide in the 64-bit header, which moves the count 16
  // bytes on.
  const std::size_t countAt = optional + (image.is64() ? 108 : 92);
  std::uint32_t directories = 0;
  if (!Read32(bytes, countAt, &directories)) {
    *error = "no data directories";
    return false;
  }
  auto directory = [&](std::uint32_t index, std::uint32_t* rva, std::uint32_t* size) {
    *rva = *size = 0;
    // A directory past the stated count is absent, not an error, and reads as zeros.
    if (index >= directories) return true;
    return Read32(bytes, countAt + 4 + index * 8, rva) &&
           Read32(bytes, countAt + 8 + index * 8, size);
  };
  std::uint32_t importRva, importSize, delayRva, delaySize;
  if (!directory(1, &importRva, &importSize) || !directory(13, &delayRva, &delaySize)) {
    *error = "data directories cut short";
    return false;
  }
  program->delayImports = delayRva != 0 && delaySize != 0;
  program->imports.clear();
  if (importRva == 0) return true;

  const std::size_t thunkSize = image.is64() ? 8 : 4;
  for (std::uint32_t descriptor = importRva;; descriptor += 20) {
    std::size_t at;
    if (!image.RvaToOffset(descriptor, 20, &at)) {
      *error = "import directory runs out of the image";
      return false;
    }
    std::uint32_t lookup, nameRva, firstThunk;
    Read32(bytes, at, &lookup);
    Read32(bytes, at + 12, &nameRva);
    Read32(bytes, at + 16, &firstThunk);
    // The walk ends at this blank descriptor, not at the directory's size.
    if (lookup == 0 && nameRva == 0 && firstThunk == 0) break;
    std::string dll;
    if (!NameAt(image, bytes, nameRva, &dll)) {
      *error = "unreadable DLL name";
      return false;
    }
    // The lookup table, or the address table where a linker left none.
    for (std::uint32_t thunk = lookup != 0 ? lookup : firstThunk;; thunk += thunkSize) {
      std::size_t entryAt;
      std::uint64_t entry = 0;
      if (!image.RvaToOffset(thunk, static_cast<std::uint32_t>(thunkSize), &entryAt)) {
        *error = "import lookup table of " + dll + " runs out of the image";
        return false;
      }
      if (image.is64()) {
        Read64(bytes, entryAt, &entry);
      } else {
        std::uint32_t entry32 = 0;
        Read32(bytes, entryAt, &entry32);
        entry = entry32;
      }
      if (entry == 0) break;
      // The top bit marks an import by ordinal: the 32-bit entry 0x800000B0 becomes "#176".
      const std::uint64_t ordinalFlag = image.is64() ? std::uint64_t{1} << 63 : 0x80000000u;
      Import import{dll, {}};
      // Otherwise the entry is the RVA of a 2-byte hint followed by the name, hence the + 2. A
      // 64-bit entry too large for an RVA is refused, not truncated.
      if (entry & ordinalFlag) {
        import.function = "#" + std::to_string(entry & 0xFFFF);
      } else if (entry > 0xFFFFFFFFu ||
                 !NameAt(image, bytes, static_cast<std::uint32_t>(entry) + 2, &import.function)) {
        *error = "unreadable function name imported from " + dll;
        return false;
      }
      program->imports.push_back(std::move(import));
    }
  }
  return true;
}

}  // namespace pe_imports
