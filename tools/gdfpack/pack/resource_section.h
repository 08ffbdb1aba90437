// The .rsrc section of a resource-only image: the resources grouped into
// the tree Windows searches (type, then name, then language), laid out and
// written as the PE/COFF format's resource directory tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/gdfpack/pack/resources.h"

namespace pe_writer {

// The largest section: keeps every RVA well inside 32 bits.
inline constexpr std::uint64_t kMaxSectionSize = 0x7FFF0000;

// A type or name as stored: strings upper-cased.  Ordered as Windows
// expects a directory's entries: all named entries (sorted by their upper
// case text) before all ID entries (sorted by number).
struct StoredName {
  bool isId;
  std::uint16_t id;
  std::u16string text;

  bool operator<(const StoredName& other) const;
};

using LanguageTable = std::map<std::uint16_t, const std::string*>;
using NameTable = std::map<StoredName, LanguageTable>;
using TypeTable = std::map<StoredName, NameTable>;

// `entries` by type, name and language, each pointing at its entry's bytes.
// Throws std::invalid_argument for an empty or over-long string name, two
// entries with the same type, name and language, or bytes too large.
TypeTable GroupResources(const std::vector<ResourceEntry>& entries);

// The section holding `types`, mapped at `sectionRva`: the directories
// breadth first (types, then names, then languages), the data entries, the
// strings, then the resource bytes, each aligned to 8.  Throws
// std::invalid_argument when it would be larger than kMaxSectionSize.
std::string BuildResourceSection(const TypeTable& types, std::uint32_t sectionRva);

}  // namespace pe_writer
