#include "tools/gdfpack/pe_writer.h"

#include <map>
#include <stdexcept>
#include <tuple>

namespace pe_writer {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kHeadersSize = 0x200;          // one file-alignment unit
constexpr std::uint32_t kResourceRva = 0x1000;         // the one section, first page
constexpr std::uint32_t kPeHeaderOffset = 0x40;        // e_lfanew: right after the DOS header
constexpr std::uint64_t kMaxSectionSize = 0x7FFF0000;  // keeps every RVA well inside 32 bits

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

void Put16(std::string& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}
void Put32(std::string& out, std::size_t at, std::uint32_t value) {
  Put16(out, at, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(out, at + 2, static_cast<std::uint16_t>(value >> 16));
}
void Put64(std::string& out, std::size_t at, std::uint64_t value) {
  Put32(out, at, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  Put32(out, at + 4, static_cast<std::uint32_t>(value >> 32));
}

// A type or name as stored: strings upper-cased.  Ordered as Windows
// expects a directory's entries: all named entries (sorted by their upper
// case text) before all ID entries (sorted by number).
struct Key {
  bool isId;
  std::uint16_t id;
  std::u16string text;

  bool operator<(const Key& other) const {
    return std::tie(isId, id, text) < std::tie(other.isId, other.id, other.text);
  }
};

Key MakeKey(const ResourceName& name) {
  if (name.isId) return {true, name.id, {}};
  if (name.text.empty()) throw std::invalid_argument("a resource name or type is empty");
  if (name.text.size() > 0xFFFF) throw std::invalid_argument("a resource name is too long");
  Key key{false, 0, name.text};
  for (char16_t& unit : key.text) {
    // ASCII and Latin-1 small letters (not the division sign, and not y with
    // diaeresis, whose capital lies outside Latin-1).
    if ((unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7)) {
      unit = static_cast<char16_t>(unit - 0x20);
    }
  }
  return key;
}

using LanguageTable = std::map<std::uint16_t, const std::string*>;
using NameTable = std::map<Key, LanguageTable>;
using TypeTable = std::map<Key, NameTable>;

std::uint32_t DirectorySize(std::size_t entries) {
  return static_cast<std::uint32_t>(16 + 8 * entries);
}

// Each resource's bytes start 8-aligned; an empty one still takes 8 bytes,
// so that its address lies inside the section.
std::uint64_t DataSpace(std::size_t size) {
  return size == 0 ? 8 : (std::uint64_t{size} + 7) & ~std::uint64_t{7};
}

std::uint32_t StringSize(const Key& key) {
  return key.isId ? 0 : static_cast<std::uint32_t>(2 + 2 * key.text.size());
}

// Lays out and writes the .rsrc section: the directories breadth first
// (types, then names, then languages), the data entries, the strings, then
// the resource bytes, each aligned to 8.
std::string BuildResourceSection(const TypeTable& types) {
  std::uint64_t dirBytes = DirectorySize(types.size());
  std::uint64_t stringBytes = 0;
  std::uint64_t leaves = 0;
  for (const auto& [type, names] : types) {
    dirBytes += DirectorySize(names.size());
    stringBytes += StringSize(type);
    for (const auto& [name, languages] : names) {
      dirBytes += DirectorySize(languages.size());
      stringBytes += StringSize(name);
      leaves += languages.size();
    }
  }
  const std::uint64_t dataEntryStart = dirBytes;
  const std::uint64_t stringStart = dataEntryStart + 16 * leaves;
  std::uint64_t size = (stringStart + stringBytes + 7) & ~std::uint64_t{7};
  for (const auto& [type, names] : types) {
    for (const auto& [name, languages] : names) {
      for (const auto& [language, bytes] : languages) {
        size += DataSpace(bytes->size());
        if (size > kMaxSectionSize) throw std::invalid_argument("the resources are too large");
      }
    }
  }
  std::string out(static_cast<std::size_t>(size), '\0');

  std::uint32_t nextDir = DirectorySize(types.size());
  std::uint32_t nextEntry = static_cast<std::uint32_t>(dataEntryStart);
  std::uint32_t nextString = static_cast<std::uint32_t>(stringStart);
  std::uint32_t nextData =
      static_cast<std::uint32_t>((stringStart + stringBytes + 7) & ~std::uint64_t{7});

  auto writeDirectory = [&out](std::uint32_t at, std::size_t named, std::size_t ids) {
    Put16(out, at + 12, static_cast<std::uint16_t>(named));
    Put16(out, at + 14, static_cast<std::uint16_t>(ids));
  };
  auto writeName = [&out, &nextString](std::uint32_t entryAt, const Key& key) {
    if (key.isId) {
      Put32(out, entryAt, key.id);
      return;
    }
    Put32(out, entryAt, 0x80000000u | nextString);
    Put16(out, nextString, static_cast<std::uint16_t>(key.text.size()));
    for (std::size_t i = 0; i < key.text.size(); ++i) {
      Put16(out, nextString + 2 + 2 * i, static_cast<std::uint16_t>(key.text[i]));
    }
    nextString += StringSize(key);
  };
  auto counts = [](const auto& table) {
    std::size_t named = 0;
    for (const auto& item : table) named += item.first.isId ? 0 : 1;
    return std::pair<std::size_t, std::size_t>(named, table.size() - named);
  };

  // Breadth first: the root's entries point at the type directories, which
  // are placed next; their entries point at name directories placed after
  // all type directories, and so on.
  auto [typeNamed, typeIds] = counts(types);
  writeDirectory(0, typeNamed, typeIds);
  std::vector<std::uint32_t> typeDirs;
  std::uint32_t entryAt = 16;
  for (const auto& [type, names] : types) {
    writeName(entryAt, type);
    Put32(out, entryAt + 4, 0x80000000u | nextDir);
    typeDirs.push_back(nextDir);
    nextDir += DirectorySize(names.size());
    entryAt += 8;
  }
  std::vector<std::uint32_t> nameDirs;
  std::size_t typeIndex = 0;
  for (const auto& [type, names] : types) {
    const std::uint32_t dir = typeDirs[typeIndex++];
    auto [named, ids] = counts(names);
    writeDirectory(dir, named, ids);
    entryAt = dir + 16;
    for (const auto& [name, languages] : names) {
      writeName(entryAt, name);
      Put32(out, entryAt + 4, 0x80000000u | nextDir);
      nameDirs.push_back(nextDir);
      nextDir += DirectorySize(languages.size());
      entryAt += 8;
    }
  }
  std::size_t nameIndex = 0;
  for (const auto& [type, names] : types) {
    for (const auto& [name, languages] : names) {
      const std::uint32_t dir = nameDirs[nameIndex++];
      writeDirectory(dir, 0, languages.size());
      entryAt = dir + 16;
      for (const auto& [language, bytes] : languages) {
        Put32(out, entryAt, language);
        Put32(out, entryAt + 4, nextEntry);  // a leaf: no directory bit
        Put32(out, nextEntry, kResourceRva + nextData);
        Put32(out, nextEntry + 4, static_cast<std::uint32_t>(bytes->size()));
        out.replace(nextData, bytes->size(), *bytes);
        nextData += static_cast<std::uint32_t>(DataSpace(bytes->size()));
        nextEntry += 16;
        entryAt += 8;
      }
    }
  }
  return out;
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
  TypeTable types;
  for (const ResourceEntry& entry : entries) {
    if (entry.bytes.size() > kMaxSectionSize)
      throw std::invalid_argument("a resource is too large");
    auto [it, inserted] =
        types[MakeKey(entry.type)][MakeKey(entry.name)].emplace(entry.language, &entry.bytes);
    if (!inserted)
      throw std::invalid_argument("two resources have the same type, name and language");
  }
  const std::string section = BuildResourceSection(types);
  const std::uint32_t sectionSize = static_cast<std::uint32_t>(section.size());
  const std::uint32_t rawSize = AlignUp(sectionSize, kFileAlignment);
  const bool pe32plus = machine == PeMachine::kX64;

  std::string image(kHeadersSize + rawSize, '\0');
  image.replace(kHeadersSize, section.size(), section);

  // DOS header: the magic and the offset of the PE header; no DOS program.
  image[0] = 'M';
  image[1] = 'Z';
  Put16(image, 0x02, 0x90);  // bytes on the last page
  Put16(image, 0x04, 3);     // pages
  Put16(image, 0x08, 4);     // header paragraphs
  Put16(image, 0x0C, 0xFFFF);
  Put16(image, 0x10, 0xB8);
  Put16(image, 0x18, 0x40);
  Put32(image, 0x3C, kPeHeaderOffset);

  // PE signature and COFF file header.
  std::size_t at = kPeHeaderOffset;
  image.replace(at, 4, std::string("PE\0\0", 4));
  at += 4;
  const std::uint16_t optionalSize = pe32plus ? 240 : 224;
  Put16(image, at + 0, pe32plus ? 0x8664 : 0x014C);  // Machine
  Put16(image, at + 2, 1);                           // NumberOfSections
  Put32(image, at + 4, 0);                           // TimeDateStamp: reproducible output
  Put16(image, at + 16, optionalSize);
  // EXECUTABLE_IMAGE | DLL, plus LARGE_ADDRESS_AWARE (x64) or 32BIT_MACHINE (x86).
  Put16(image, at + 18, static_cast<std::uint16_t>(0x2002 | (pe32plus ? 0x0020 : 0x0100)));
  at += 20;

  // Optional header.
  const std::size_t optional = at;
  Put16(image, optional + 0, pe32plus ? 0x20B : 0x10B);
  image[optional + 2] = 14;                   // linker version 14.0
  Put32(image, optional + 4, 0);              // SizeOfCode
  Put32(image, optional + 8, rawSize);        // SizeOfInitializedData
  Put32(image, optional + 16, 0);             // AddressOfEntryPoint: none
  Put32(image, optional + 20, kResourceRva);  // BaseOfCode
  std::size_t windows;                        // start of the Windows-specific fields
  if (pe32plus) {
    Put64(image, optional + 24, 0x180000000ull);  // ImageBase
    windows = optional + 32;
  } else {
    Put32(image, optional + 24, kResourceRva);  // BaseOfData
    Put32(image, optional + 28, 0x10000000u);   // ImageBase
    windows = optional + 32;
  }
  Put32(image, windows + 0, kSectionAlignment);
  Put32(image, windows + 4, kFileAlignment);
  const std::uint16_t osMinor = pe32plus ? 2 : 1;  // 5.2 for x64, 5.1 for x86
  Put16(image, windows + 8, 5);                    // MajorOperatingSystemVersion
  Put16(image, windows + 10, osMinor);
  Put16(image, windows + 16, 5);  // MajorSubsystemVersion
  Put16(image, windows + 18, osMinor);
  Put32(image, windows + 24,
        kResourceRva + AlignUp(sectionSize, kSectionAlignment));  // SizeOfImage
  Put32(image, windows + 28, kHeadersSize);
  const std::size_t checksumAt = windows + 32;
  Put16(image, windows + 36, 2);  // Subsystem: Windows GUI
  // DYNAMIC_BASE | NX_COMPAT | NO_SEH, plus HIGH_ENTROPY_VA for x64.
  Put16(image, windows + 38, static_cast<std::uint16_t>(0x0540 | (pe32plus ? 0x0020 : 0)));
  std::size_t directories;
  if (pe32plus) {
    Put64(image, windows + 40, 0x100000);  // stack reserve, commit, heap reserve, commit
    Put64(image, windows + 48, 0x1000);
    Put64(image, windows + 56, 0x100000);
    Put64(image, windows + 64, 0x1000);
    Put32(image, windows + 76, 16);  // NumberOfRvaAndSizes
    directories = windows + 80;
  } else {
    Put32(image, windows + 40, 0x100000);
    Put32(image, windows + 44, 0x1000);
    Put32(image, windows + 48, 0x100000);
    Put32(image, windows + 52, 0x1000);
    Put32(image, windows + 60, 16);
    directories = windows + 64;
  }
  Put32(image, directories + 2 * 8, kResourceRva);  // IMAGE_DIRECTORY_ENTRY_RESOURCE
  Put32(image, directories + 2 * 8 + 4, sectionSize);
  at = optional + optionalSize;

  // The one section header.
  image.replace(at, 5, ".rsrc");
  Put32(image, at + 8, sectionSize);    // VirtualSize
  Put32(image, at + 12, kResourceRva);  // VirtualAddress
  Put32(image, at + 16, rawSize);       // SizeOfRawData
  Put32(image, at + 20, kHeadersSize);  // PointerToRawData
  Put32(image, at + 36, 0x40000040u);   // INITIALIZED_DATA | MEM_READ

  Put32(image, checksumAt, ImageChecksum(image, checksumAt));
  return image;
}

}  // namespace pe_writer
