#include "tools/gdfpack/pack/resource_section.h"

#include <stdexcept>
#include <tuple>

#include "tools/gdfpack/pack/byte_writer.h"

namespace pe_writer {

namespace {

// IMAGE_RESOURCE_DIRECTORY: a directory table, its entries right after it.
struct DirectoryTable {
  std::uint32_t characteristics = 0;
  std::uint32_t timeDateStamp = 0;
  std::uint16_t majorVersion = 0;
  std::uint16_t minorVersion = 0;
  std::uint16_t numberOfNamedEntries = 0;
  std::uint16_t numberOfIdEntries = 0;
};
constexpr std::uint32_t kDirectoryTableSize = 16;

// IMAGE_RESOURCE_DIRECTORY_ENTRY.
struct DirectoryEntry {
  std::uint32_t nameOffsetOrId = 0;  // with kHighBit: a string's offset
  std::uint32_t offsetToData = 0;    // with kHighBit: a subdirectory's offset
};
constexpr std::uint32_t kDirectoryEntrySize = 8;
constexpr std::uint32_t kHighBit = 0x80000000u;

// IMAGE_RESOURCE_DATA_ENTRY: where a resource's bytes lie.
struct DataEntry {
  std::uint32_t dataRva = 0;
  std::uint32_t size = 0;
  std::uint32_t codePage = 0;
  std::uint32_t reserved = 0;
};
constexpr std::uint32_t kDataEntrySize = 16;

void WriteDirectoryTable(ByteWriter* out, const DirectoryTable& table) {
  out->U32(table.characteristics);
  out->U32(table.timeDateStamp);
  out->U16(table.majorVersion);
  out->U16(table.minorVersion);
  out->U16(table.numberOfNamedEntries);
  out->U16(table.numberOfIdEntries);
}

void WriteDirectoryEntry(ByteWriter* out, const DirectoryEntry& entry) {
  out->U32(entry.nameOffsetOrId);
  out->U32(entry.offsetToData);
}

void WriteDataEntry(ByteWriter* out, const DataEntry& entry) {
  out->U32(entry.dataRva);
  out->U32(entry.size);
  out->U32(entry.codePage);
  out->U32(entry.reserved);
}

// A string name (IMAGE_RESOURCE_DIR_STRING_U): its length, then its UTF-16
// units.
void WriteString(ByteWriter* out, const std::u16string& text) {
  out->U16(static_cast<std::uint16_t>(text.size()));
  for (char16_t unit : text) out->U16(static_cast<std::uint16_t>(unit));
}

std::uint32_t StringSize(const StoredName& name) {
  return name.isId ? 0 : static_cast<std::uint32_t>(2 + 2 * name.text.size());
}

std::uint64_t AlignTo8(std::uint64_t value) { return (value + 7) & ~std::uint64_t{7}; }

// Each resource's bytes start 8-aligned; an empty one still takes 8 bytes,
// so that its address lies inside the section.
std::uint64_t DataSpace(std::size_t size) { return size == 0 ? 8 : AlignTo8(size); }

StoredName Store(const ResourceName& name) {
  if (name.isId) return {true, name.id, {}};
  if (name.text.empty()) throw std::invalid_argument("a resource name or type is empty");
  if (name.text.size() > 0xFFFF) throw std::invalid_argument("a resource name is too long");
  StoredName stored{false, 0, name.text};
  for (char16_t& unit : stored.text) {
    // ASCII and Latin-1 small letters (not the division sign, and not y with
    // diaeresis, whose capital lies outside Latin-1).
    if ((unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7)) {
      unit = static_cast<char16_t>(unit - 0x20);
    }
  }
  return stored;
}

// The tree as it is laid out: the directories breadth first (the root
// first), each a list of entries that lead to a directory or a leaf.
struct Entry {
  StoredName name;
  bool isLeaf;
  std::size_t target;  // the directory's or the leaf's index
};
struct Tree {
  std::vector<std::vector<Entry>> directories;
  std::vector<const std::string*> leaves;  // each resource's bytes
};

// A directory below `parent`, entered by `name`; its index.
std::size_t AddDirectory(Tree* tree, std::size_t parent, const StoredName& name) {
  tree->directories.emplace_back();
  const std::size_t child = tree->directories.size() - 1;
  tree->directories[parent].push_back({name, false, child});
  return child;
}

Tree PlanTree(const TypeTable& types) {
  Tree tree;
  tree.directories.emplace_back();  // the root, one entry a type
  std::vector<std::pair<std::size_t, const NameTable*>> nameDirectories;
  for (const auto& [type, names] : types) {
    nameDirectories.emplace_back(AddDirectory(&tree, 0, type), &names);
  }
  std::vector<std::pair<std::size_t, const LanguageTable*>> languageDirectories;
  for (const auto& [directory, names] : nameDirectories) {
    for (const auto& [name, languages] : *names) {
      languageDirectories.emplace_back(AddDirectory(&tree, directory, name), &languages);
    }
  }
  for (const auto& [directory, languages] : languageDirectories) {
    for (const auto& [language, bytes] : *languages) {
      tree.directories[directory].push_back({{true, language, {}}, true, tree.leaves.size()});
      tree.leaves.push_back(bytes);
    }
  }
  return tree;
}

// Where each part of the section goes.
struct Layout {
  std::vector<std::uint32_t> directoryAt;
  std::uint32_t dataEntriesAt = 0;
  std::uint32_t stringsAt = 0;
  std::vector<std::uint32_t> dataAt;  // each leaf's bytes
  std::uint64_t size = 0;
};

Layout LayOut(const Tree& tree) {
  Layout layout;
  std::uint64_t at = 0;
  std::uint64_t stringBytes = 0;
  for (const std::vector<Entry>& entries : tree.directories) {
    layout.directoryAt.push_back(static_cast<std::uint32_t>(at));
    at += kDirectoryTableSize + kDirectoryEntrySize * entries.size();
    for (const Entry& entry : entries) stringBytes += StringSize(entry.name);
  }
  layout.dataEntriesAt = static_cast<std::uint32_t>(at);
  at += kDataEntrySize * tree.leaves.size();
  layout.stringsAt = static_cast<std::uint32_t>(at);
  at = AlignTo8(at + stringBytes);
  for (const std::string* bytes : tree.leaves) {
    layout.dataAt.push_back(static_cast<std::uint32_t>(at));
    at += DataSpace(bytes->size());
    if (at > kMaxSectionSize) throw std::invalid_argument("the resources are too large");
  }
  layout.size = at;
  return layout;
}

DirectoryTable TableFor(const std::vector<Entry>& entries) {
  DirectoryTable table;
  for (const Entry& entry : entries) {
    if (entry.name.isId) {
      ++table.numberOfIdEntries;
    } else {
      ++table.numberOfNamedEntries;
    }
  }
  return table;
}

// Every directory table with its entries, and the string names in the
// order the entries name them.
void WriteDirectories(const Tree& tree, const Layout& layout, std::string* section) {
  std::uint32_t nextString = layout.stringsAt;
  for (std::size_t index = 0; index < tree.directories.size(); ++index) {
    const std::vector<Entry>& entries = tree.directories[index];
    ByteWriter out(section, layout.directoryAt[index]);
    WriteDirectoryTable(&out, TableFor(entries));
    for (const Entry& entry : entries) {
      DirectoryEntry stored;
      if (entry.name.isId) {
        stored.nameOffsetOrId = entry.name.id;
      } else {
        stored.nameOffsetOrId = kHighBit | nextString;
        ByteWriter text(section, nextString);
        WriteString(&text, entry.name.text);
        nextString += StringSize(entry.name);
      }
      stored.offsetToData =
          entry.isLeaf
              ? layout.dataEntriesAt + kDataEntrySize * static_cast<std::uint32_t>(entry.target)
              : kHighBit | layout.directoryAt[entry.target];
      WriteDirectoryEntry(&out, stored);
    }
  }
}

// Each leaf's data entry, and its bytes.
void WriteLeaves(const Tree& tree, const Layout& layout, std::uint32_t sectionRva,
                 std::string* section) {
  ByteWriter entries(section, layout.dataEntriesAt);
  for (std::size_t leaf = 0; leaf < tree.leaves.size(); ++leaf) {
    const std::string& bytes = *tree.leaves[leaf];
    DataEntry entry;
    entry.dataRva = sectionRva + layout.dataAt[leaf];
    entry.size = static_cast<std::uint32_t>(bytes.size());
    WriteDataEntry(&entries, entry);
    ByteWriter data(section, layout.dataAt[leaf]);
    data.Bytes(bytes);
  }
}

}  // namespace

bool StoredName::operator<(const StoredName& other) const {
  return std::tie(isId, id, text) < std::tie(other.isId, other.id, other.text);
}

TypeTable GroupResources(const std::vector<ResourceEntry>& entries) {
  TypeTable types;
  for (const ResourceEntry& entry : entries) {
    if (entry.bytes.size() > kMaxSectionSize) {
      throw std::invalid_argument("a resource is too large");
    }
    auto [it, inserted] =
        types[Store(entry.type)][Store(entry.name)].emplace(entry.language, &entry.bytes);
    if (!inserted) {
      throw std::invalid_argument("two resources have the same type, name and language");
    }
  }
  return types;
}

std::string BuildResourceSection(const TypeTable& types, std::uint32_t sectionRva) {
  const Tree tree = PlanTree(types);
  const Layout layout = LayOut(tree);
  std::string section(static_cast<std::size_t>(layout.size), '\0');
  WriteDirectories(tree, layout, &section);
  WriteLeaves(tree, layout, sectionRva, &section);
  return section;
}

}  // namespace pe_writer
