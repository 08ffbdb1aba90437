/*
 * Finds resources in a Portable Executable file held in memory, working on file offsets without
 * loading the module. Parse must succeed first: it checks the headers and section table and keeps
 * a view of the caller's bytes, which must therefore outlive the object. A lookup maps the
 * resource directory's address to a file range, walks the type, name and language levels inside
 * it, and turns the chosen data entry into an offset and size. Damaged structures lead to a false
 * or kNoResources result, kept apart from a type, name or language that is merely absent.
 */
#include "standin/loader/pe_image.h"

#include "standin/base/unicode.h"

namespace standin {
namespace {

// Ends just after the 4-byte PE header offset at 0x3C, so a file of this length can have that
// field read.
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kMaxSections = 96;  // the Windows loader's limit
// Has two uses in a directory entry: in the first field it marks a string name, in the second a
// subdirectory rather than a data entry.
constexpr std::uint32_t kHighBit = 0x80000000u;

// Little-endian reads; callers have checked the bounds.
WORD Read16(std::string_view bytes, std::size_t at) {
  // The casts to an unsigned byte come first because char may be signed: 0xFF would otherwise
  // widen to a negative number and set all the higher bits.
  return static_cast<WORD>(static_cast<std::uint8_t>(bytes[at]) |
                           (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}
std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  return Read16(bytes, at) | (static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16);
}

// True when [offset, offset + size) lies within [0, limit), without overflow.
bool Fits(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
  // Compares by subtraction because offset + size could wrap. With offset 10 and limit 100, any
  // size up to 90 fits. An empty range at the very limit fits too.
  return offset <= limit && size <= limit - offset;
}

}  // namespace

// Fails only for a "#" number that does not fit in 16 bits, and then leaves *key untouched. Any
// text without a leading "#", the empty one included, becomes a text key.
bool ParseResourceKey(std::u16string_view text, ResourceKey* key) {
  if (text.empty() || text[0] != u'#') {
    *key = ResourceKey::Text(text);
    return true;
  }
  // The number is read as Windows reads integers: blanks and control
  // characters skipped, an optional sign, then decimal digits up to the
  // first other character (none at all is 0), in 32-bit arithmetic.
  std::size_t i = 1;
  while (i < text.size() && text[i] <= u' ') ++i;
  bool negative = false;
  // Compares the character and then steps past it, so either sign is skipped but only a minus sets
  // the flag.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Unsigned arithmetic wraps by definition, so "#4294967303" comes out as 7 and is accepted.
    value = value * 10u + static_cast<std::uint32_t>(text[i] - u'0');
  }
  // Negation wraps as well: "#-1" becomes 0xFFFFFFFF and is refused below, while "#-4294967295"
  // becomes 1 and passes.
  if (negative) value = 0u - value;
  if (value > 0xFFFF) return false;
  *key = ResourceKey::Id(static_cast<WORD>(value));
  return true;
}

// Resets the object first and stores the members only after the last check, so a failed call
// leaves it as newly constructed, even if it held an image before.
bool PeImage::Parse(std::string_view bytes) {
  *this = PeImage();
  if (bytes.size() < kDosHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const std::uint32_t peOffset = Read32(bytes, 0x3C);
  if (!Fits(peOffset, 4 + kFileHeaderSize, bytes.size())) return false;
  // The literal needs its length given, because it contains NUL characters and would otherwise end
  // after "PE".
  if (bytes.substr(peOffset, 4) != std::string_view("PE\0\0", 4)) return false;

  const std::size_t fileHeader = peOffset + 4;
  const WORD machine = Read16(bytes, fileHeader + 0);
  const std::size_t sectionCount = Read16(bytes, fileHeader + 2);
  const std::size_t optionalSize = Read16(bytes, fileHeader + 16);
  const std::size_t optional = fileHeader + kFileHeaderSize;
  if (sectionCount > kMaxSections) return false;
  // The two-byte minimum covers the magic number read next; the full size can be checked only once
  // the magic has told which layout applies.
  if (!Fits(optional, optionalSize, bytes.size()) || optionalSize < 2) return false;

  // The fixed part of the optional header, then the data directories.
  const WORD magic = Read16(bytes, optional);
  std::size_t fixedSize;
  std::size_t directoryCountAt;
  // 0x10B marks the 32-bit layout and 0x20B the 64-bit one. The wider fields of the latter push
  // the directory count and the directories 16 bytes further on.
  if (magic == 0x10B) {
    fixedSize = 96;
    directoryCountAt = 92;
  } else if (magic == 0x20B) {
    fixedSize = 112;
    directoryCountAt = 108;
  } else {
    return false;
  }
  // Covers every fixed field read below at offsets 32, 60 and directoryCountAt.
  if (optionalSize < fixedSize) return false;
  const std::uint32_t sectionAlignment = Read32(bytes, optional + 32);
  // A power of two has no bit in common with the number one below it: 0x1000 & 0x0FFF is 0, but
  // 0x1800 & 0x17FF is 0x1000. MapRva rounds with a bit mask that works only for such values.
  if (sectionAlignment == 0 || (sectionAlignment & (sectionAlignment - 1)) != 0) return false;
  std::uint32_t directoryCount = Read32(bytes, optional + directoryCountAt);
  // A larger claim is cut to 16 rather than refused. Each directory takes 8 bytes, so the 32-bit
  // layout with all 16 needs 96 + 128 = 224 bytes.
  if (directoryCount > 16) directoryCount = 16;
  if (fixedSize + 8u * directoryCount > optionalSize) return false;

  // The table starts after the size the file declares for the optional header, not after the part
  // of it that is understood here.
  const std::size_t sectionTable = optional + optionalSize;
  if (!Fits(sectionTable, kSectionHeaderSize * sectionCount, bytes.size())) return false;
  for (std::size_t i = 0; i < sectionCount; ++i) {
    const std::size_t header = sectionTable + i * kSectionHeaderSize;
    const std::uint32_t virtualSize = Read32(bytes, header + 8);
    const std::uint32_t virtualAddress = Read32(bytes, header + 12);
    const std::uint32_t rawSize = Read32(bytes, header + 16);
    const std::uint32_t rawPointer = Read32(bytes, header + 20);
    // With no raw data the pointer means nothing, so it is not checked. For the other sections,
    // later reads within the raw range rely on this test.
    if (rawSize != 0 && !Fits(rawPointer, rawSize, bytes.size())) return false;
    const std::uint32_t span = virtualSize > rawSize ? virtualSize : rawSize;
    // Keeps each section inside the 32-bit address space, whichever of its two sizes is larger.
    if (!Fits(virtualAddress, span, std::uint64_t{1} << 32)) return false;
  }

  bytes_ = bytes;
  is64_ = magic == 0x20B;
  machine_ = machine;
  sectionAlignment_ = sectionAlignment;
  sizeOfHeaders_ = Read32(bytes, optional + 60);
  sectionTable_ = sectionTable;
  sectionCount_ = sectionCount;
  if (directoryCount > 2) {  // IMAGE_DIRECTORY_ENTRY_RESOURCE
    // Entries are 8 bytes, so index 2 lies 16 bytes into the directories: at 112 in the 32-bit
    // layout and 128 in the 64-bit one.
    resourceRva_ = Read32(bytes, optional + fixedSize + 2 * 8);
    resourceSize_ = Read32(bytes, optional + fixedSize + 2 * 8 + 4);
  }
  if (directoryCount > 4) {  // IMAGE_DIRECTORY_ENTRY_SECURITY
    // Unlike the other directories, this one holds a file offset instead of an RVA, so it needs no
    // mapping through the sections.
    certificateOffset_ = Read32(bytes, optional + fixedSize + 4 * 8);
    certificateSize_ = Read32(bytes, optional + fixedSize + 4 * 8 + 4);
  }
  return true;
}

// Returns the end of the last byte that the headers, the section table or a section's raw data
// account for.
std::size_t PeImage::imageDataEnd() const {
  // Parse stores the header size without checking it, so it may exceed the file, and it may also
  // be too small to cover the section table, which the next step corrects.
  std::size_t end = sizeOfHeaders_ < bytes_.size() ? sizeOfHeaders_ : bytes_.size();
  if (sectionTable_ + kSectionHeaderSize * sectionCount_ > end) {
    end = sectionTable_ + kSectionHeaderSize * sectionCount_;
  }
  // Sections need not be stored in file order, so the furthest end is sought among all of them
  // rather than taken from the last.
  for (std::size_t i = 0; i < sectionCount_; ++i) {
    const std::size_t header = sectionTable_ + i * kSectionHeaderSize;
    const std::uint32_t rawSize = Read32(bytes_, header + 16);
    const std::uint32_t rawPointer = Read32(bytes_, header + 20);
    // Parse checked that the data lies within the file.
    if (rawSize != 0 && std::size_t{rawPointer} + rawSize > end)
      end = std::size_t{rawPointer} + rawSize;
  }
  return end;
}

// Gives the file offset for an RVA and the end of the file data mapped with it, so that callers
// can bound what they read. The first matching section wins, and the headers are tried only when
// no section matches.
bool PeImage::MapRva(std::uint32_t rva, std::size_t* offset, std::size_t* limit) const {
  for (std::size_t i = 0; i < sectionCount_; ++i) {
    const std::size_t header = sectionTable_ + i * kSectionHeaderSize;
    const std::uint32_t virtualSize = Read32(bytes_, header + 8);
    const std::uint32_t virtualAddress = Read32(bytes_, header + 12);
    const std::uint32_t rawSize = Read32(bytes_, header + 16);
    const std::uint32_t rawPointer = Read32(bytes_, header + 20);
    // The file data is mapped up to the end of the section's last page in
    // memory; bytes past the file data are zeros there and not read here.
    std::uint64_t mapped = rawSize;
    if (virtualSize != 0) {
      // A virtual size of 0x1234 with alignment 0x1000 rounds up to 0x2000, so of 0x2400 raw bytes
      // only 0x2000 are mapped. The sum is done in 64 bits because a virtual size near 4 GiB would
      // wrap in 32.
      const std::uint64_t pages = (std::uint64_t{virtualSize} + sectionAlignment_ - 1) &
                                  ~std::uint64_t{sectionAlignment_ - 1};
      if (pages < mapped) mapped = pages;
    }
    // The first comparison guards the unsigned subtraction, which would wrap for an RVA below the
    // section.
    if (rva >= virtualAddress && rva - virtualAddress < mapped) {
      *offset = static_cast<std::size_t>(rawPointer) + (rva - virtualAddress);
      *limit = static_cast<std::size_t>(rawPointer + mapped);
      return true;
    }
  }
  // The headers are mapped at RVA 0.
  const std::size_t headers = sizeOfHeaders_ < bytes_.size() ? sizeOfHeaders_ : bytes_.size();
  if (rva < headers) {
    *offset = rva;
    *limit = headers;
    return true;
  }
  return false;
}

// Requires the whole range to be backed by file data of one section or of the headers; a range
// that runs into the zero-filled tail fails.
bool PeImage::RvaToOffset(std::uint32_t rva, std::uint32_t size, std::size_t* offset) const {
  std::size_t start;
  std::size_t limit;
  // If a section maps 0x1000 to 0x1FFF, an empty resource at 0x2000 is accepted by mapping 0x1FFF
  // and adding one. RVA 0 is left to the ordinary path, since subtracting one would wrap.
  if (size == 0 && rva != 0) {
    // Nothing to read: the address just past a mapped range will do.
    if (!MapRva(rva - 1, &start, &limit)) return false;
    *offset = start + 1;
    return true;
  }
  if (!MapRva(rva, &start, &limit) || !Fits(start, size, limit)) return false;
  *offset = start;
  return true;
}

bool PeImage::ResourceTree(std::string_view* tree) const {
  // The directory's size is tested only for zero. The tree runs to the end of the mapped range,
  // since resource data may lie beyond the size the directory states.
  if (bytes_.empty() || resourceRva_ == 0 || resourceSize_ == 0) return false;
  std::size_t start;
  std::size_t limit;
  if (!MapRva(resourceRva_, &start, &limit)) return false;
  *tree = bytes_.substr(start, limit - start);
  return true;
}

namespace {

// The resource tree: offsets in it are from its start, and it ends where the
// section holding it ends.
struct Directory {
  std::size_t offset;
  std::size_t named;  // entries with string names come first
  std::size_t ids;
};

// Success means that the 16-byte header and all 8-byte entries lie within the tree, so callers
// read entries below named + ids without checking bounds again.
bool ReadDirectory(std::string_view tree, std::uint32_t offset, Directory* directory) {
  if (!Fits(offset, 16, tree.size())) return false;
  directory->offset = offset;
  directory->named = Read16(tree, offset + 12);
  directory->ids = Read16(tree, offset + 14);
  return Fits(offset + 16u, 8 * (directory->named + directory->ids), tree.size());
}

// A stored name is a 16-bit length followed by that many UTF-16 units, with no terminator. Letter
// case is ignored by folding one unit at a time.
bool NameMatches(std::string_view tree, std::uint32_t nameOffset, std::u16string_view text) {
  if (!Fits(nameOffset, 2, tree.size())) return false;
  const std::size_t length = Read16(tree, nameOffset);
  if (length != text.size() || !Fits(nameOffset + 2u, 2 * length, tree.size())) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = static_cast<char16_t>(Read16(tree, nameOffset + 2 + 2 * i));
    if (unit != text[i] && FoldCase(unit) != FoldCase(text[i])) return false;
  }
  return true;
}

enum class Scan { kFound, kMissing, kCorrupt };

// The target of the entry named `key`: a subdirectory's offset when
// `subdirectory`, else a data entry's offset.  An entry of the wrong kind
// makes the tree unreadable.
Scan FindEntry(std::string_view tree, const Directory& directory, const ResourceKey& key,
               bool subdirectory, std::uint32_t* target) {
  // With 2 named and 3 numbered entries, a text key scans entries 0 and 1 and an ID scans 2 to 4.
  // The scan is linear, so it does not depend on the entries being sorted.
  const std::size_t first = key.isId ? directory.named : 0;
  const std::size_t last = key.isId ? directory.named + directory.ids : directory.named;
  for (std::size_t i = first; i < last; ++i) {
    const std::size_t entry = directory.offset + 16 + 8 * i;
    const std::uint32_t name = Read32(tree, entry);
    if (key.isId) {
      if (name != key.id) continue;
    } else {
      if ((name & kHighBit) == 0 || !NameMatches(tree, name & ~kHighBit, key.text)) continue;
    }
    const std::uint32_t data = Read32(tree, entry + 4);
    if (((data & kHighBit) != 0) != subdirectory) return Scan::kCorrupt;
    *target = data & ~kHighBit;
    return Scan::kFound;
  }
  return Scan::kMissing;
}

// The directory of names below `type` at the top of the resource tree.
ResourceLookup OpenTypeDirectory(std::string_view tree, const ResourceKey& type,
                                 std::uint32_t* typeOffset, Directory* names) {
  Directory root;
  if (!ReadDirectory(tree, 0, &root)) return ResourceLookup::kNoResources;
  switch (FindEntry(tree, root, type, true, typeOffset)) {
    case Scan::kMissing:
      return ResourceLookup::kTypeNotFound;
    case Scan::kCorrupt:
      return ResourceLookup::kNoResources;
    case Scan::kFound:
      break;
  }
  // Offset 0 is the root itself, so a type entry pointing there would make the tree its own child.
  if (*typeOffset == 0 || !ReadDirectory(tree, *typeOffset, names)) {
    return ResourceLookup::kNoResources;
  }
  return ResourceLookup::kFound;
}

}  // namespace

// On success, languages[i] belongs to entry i of the directory whose tree offset is returned, so
// FindResource can turn a chosen position straight back into an entry.
ResourceLookup PeImage::OpenLanguages(const ResourceKey& type, const ResourceKey& name,
                                      std::string_view* tree, std::size_t* directory,
                                      std::vector<WORD>* languages) const {
  if (!ResourceTree(tree)) return ResourceLookup::kNoResources;

  // Exactly three levels: type, name, language.  A subdirectory that is one
  // of its ancestors is a loop, and the tree is rejected.
  std::uint32_t typeOffset;
  Directory types;
  if (ResourceLookup found = OpenTypeDirectory(*tree, type, &typeOffset, &types);
      found != ResourceLookup::kFound) {
    return found;
  }

  std::uint32_t nameOffset;
  Directory entries;
  switch (FindEntry(*tree, types, name, true, &nameOffset)) {
    case Scan::kMissing:
      return ResourceLookup::kNameNotFound;
    case Scan::kCorrupt:
      return ResourceLookup::kNoResources;
    case Scan::kFound:
      break;
  }
  if (nameOffset == 0 || nameOffset == typeOffset || !ReadDirectory(*tree, nameOffset, &entries)) {
    return ResourceLookup::kNoResources;
  }
  // A language entry is named by its ID; the rare string-named one counts as
  // no language anyone asks for.
  languages->clear();
  for (std::size_t i = 0; i < entries.named + entries.ids; ++i) {
    const std::uint32_t id = Read32(*tree, entries.offset + 16 + 8 * i);
    // A string-named entry still gets a placeholder, because leaving it out would shift the
    // positions of those after it.
    languages->push_back((id & kHighBit) != 0 ? kNoLanguage : static_cast<WORD>(id & 0xFFFF));
  }
  *directory = entries.offset;
  return ResourceLookup::kFound;
}

// Makes the same walk as FindResource without choosing. An empty language directory gives kFound
// with an empty list here, but kNameNotFound there.
ResourceLookup PeImage::ResourceLanguages(const ResourceKey& type, const ResourceKey& name,
                                          std::vector<WORD>* languages) const {
  std::string_view tree;
  std::size_t directory;
  return OpenLanguages(type, name, &tree, &directory, languages);
}

ResourceLookup PeImage::FindResource(const ResourceKey& type, const ResourceKey& name,
                                     ResourceLocation* location, LanguageRequest request) const {
  std::string_view tree;
  std::size_t directory;
  std::vector<WORD> available;
  if (ResourceLookup found = OpenLanguages(type, name, &tree, &directory, &available);
      found != ResourceLookup::kFound) {
    return found;
  }
  if (available.empty()) return ResourceLookup::kNameNotFound;
  // The chooser returns a position in the list, not a language ID, and it must be below the list's
  // size, because it is used as an index without a further check.
  const std::optional<std::size_t> chosen = request.choose(available, request.language);
  if (!chosen) return ResourceLookup::kLanguageNotFound;

  const std::uint32_t data = Read32(tree, directory + 16 + 8 * *chosen + 4);
  // The language level is the last, so its entry must lead to data; a further subdirectory makes
  // the tree unreadable.
  if ((data & kHighBit) != 0) return ResourceLookup::kNoResources;
  // The tree is a view into the same bytes, so the pointer difference is its file offset.
  // ResourceAt expects an offset from the start of the file, not of the tree.
  const std::size_t treeStart = static_cast<std::size_t>(tree.data() - bytes_.data());
  if (!ResourceAt(treeStart + data, location)) return ResourceLookup::kNoResources;
  // Has to follow ResourceAt, which sets the language to 0.
  location->language = available[*chosen];
  return ResourceLookup::kFound;
}

// Lets a caller list a type's names by raising index from 0 until kNameNotFound. String-named
// entries come first; their text is not read, and an empty text key is returned in their place.
ResourceLookup PeImage::ResourceNameAt(const ResourceKey& type, std::size_t index,
                                       ResourceKey* name) const {
  std::string_view tree;
  if (!ResourceTree(&tree)) return ResourceLookup::kNoResources;
  std::uint32_t typeOffset;
  Directory names;
  if (ResourceLookup found = OpenTypeDirectory(tree, type, &typeOffset, &names);
      found != ResourceLookup::kFound) {
    return found;
  }
  if (index >= names.named + names.ids) return ResourceLookup::kNameNotFound;
  const std::uint32_t entry = Read32(tree, names.offset + 16 + 8 * index);
  *name = (entry & kHighBit) != 0 ? ResourceKey::Text(u"")
                                  : ResourceKey::Id(static_cast<WORD>(entry & 0xFFFF));
  return ResourceLookup::kFound;
}

// Rebuilds a location from the file offset of a data entry alone, and refuses offsets whose 16
// bytes are not wholly within the resource tree.
bool PeImage::ResourceAt(std::size_t dataEntryOffset, ResourceLocation* location) const {
  std::string_view tree;
  if (!ResourceTree(&tree)) return false;
  const std::size_t treeStart = static_cast<std::size_t>(tree.data() - bytes_.data());
  if (dataEntryOffset < treeStart || !Fits(dataEntryOffset - treeStart, 16, tree.size())) {
    return false;
  }
  // The entry begins with the data's RVA, which is not a tree offset, so the data may lie in
  // another section and has to be mapped separately.
  const std::uint32_t rva = Read32(bytes_, dataEntryOffset);
  const std::uint32_t size = Read32(bytes_, dataEntryOffset + 4);
  std::size_t offset;
  if (!RvaToOffset(rva, size, &offset)) return false;
  location->dataEntryOffset = dataEntryOffset;
  location->offset = offset;
  location->size = size;
  // A data entry does not record its language; only the directory entry leading to it does.
  location->language = 0;
  return true;
}

}  // namespace standin
