// Reading PE images (PE32 and PE32+) from a byte buffer: the headers, the
// section table, the resource directory and where the certificate table is.  A pure parser: no file
// access, and no allocation but the list of a resource's languages; every offset, size and count
// read from the buffer is checked before use, so any bytes at all are safe to hand it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "standin/api/types.h"
#include "tools/languages/resource_languages.h"

namespace standin {

// A resource type or name: a numeric ID or a string.
struct ResourceKey {
  bool isId = false;
  WORD id = 0;
  std::u16string_view text;

  static ResourceKey Id(WORD number) { return {true, number, {}}; }
  static ResourceKey Text(std::u16string_view name) { return {false, 0, name}; }
};

// Reads a type or name given as text, as FindResourceW reads a string
// argument: "#123" means ID 123, any other text is a name.  The number after
// "#" is read leniently ("#12x" is 12, "#" alone is 0); fails when it is
// outside 0..65535, for which FindResourceW gives ERROR_INVALID_PARAMETER.
bool ParseResourceKey(std::u16string_view text, ResourceKey* key);

enum class ResourceLookup {
  kFound,
  kNoResources,  // no resource directory, or one that cannot be read
  kTypeNotFound,
  kNameNotFound,
  kLanguageNotFound,  // the resource is there, but in none of the languages asked for
};

// Which of a resource's languages to take: `choose` is given them in the
// order the module lists them and `language`, and names one by its index
// (tools/languages/resource_languages.h: the resource loader's choice for a
// user of that language, the Games Explorer's, FindResourceExW's for that
// language asked, or exactly that language).
struct LanguageRequest {
  using Choice = std::optional<std::size_t> (*)(std::span<const std::uint16_t>, std::uint16_t);
  Choice choose = languages::LoaderChoice;
  WORD language = languages::kEnglishUs;
};

// What ResourceLanguages lists for a language entry named by a string.
inline constexpr WORD kNoLanguage = 0xFFFF;

// Where a resource's bytes are in the buffer, and its data entry (the
// record Windows hands out as the HRSRC).
struct ResourceLocation {
  std::size_t dataEntryOffset = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
  WORD language = 0;
};

class PeImage {
 public:
  // Checks the headers and the section table of `bytes`; false for anything
  // that is not a well-formed PE image.  The buffer must outlive the image.
  bool Parse(std::string_view bytes);

  bool is64() const { return is64_; }  // PE32+
  WORD machine() const { return machine_; }
  std::size_t sectionCount() const { return sectionCount_; }

  // The file offset of `size` bytes at `rva`, when they lie wholly within
  // the headers or the file data of one section.
  bool RvaToOffset(std::uint32_t rva, std::uint32_t size, std::size_t* offset) const;

  // Looks up a resource by type and name; string keys compare without regard
  // to case.  Among the resource's languages, the one `request` chooses: by
  // default the resource loader's choice for a US English user.
  ResourceLookup FindResource(const ResourceKey& type, const ResourceKey& name,
                              ResourceLocation* location, LanguageRequest request = {}) const;

  // The languages of a resource, in the order the module lists them.
  ResourceLookup ResourceLanguages(const ResourceKey& type, const ResourceKey& name,
                                   std::vector<WORD>* languages) const;

  // The name at `index` among those of resource type `type`, in the order the
  // directory lists them (string names first, then IDs), as EnumResourceNamesW
  // walks them; kNameNotFound once `index` is past the last.  A string name
  // comes back as a text key with empty text: its UTF-16 is not copied out.
  ResourceLookup ResourceNameAt(const ResourceKey& type, std::size_t index,
                                ResourceKey* name) const;

  // Reads the data entry at `dataEntryOffset` (as returned by FindResource)
  // again; false when it is not a data entry whose bytes are in the file.
  bool ResourceAt(std::size_t dataEntryOffset, ResourceLocation* location) const;

  // The certificate table's directory entry (IMAGE_DIRECTORY_ENTRY_SECURITY,
  // where an Authenticode signature is kept), as the header gives it: its
  // first field is a file offset, not an RVA, since the table is never
  // mapped; both 0 when the header has none.  Parse does not read the table:
  // the loader ignores it, as Windows' does for a module loaded as data
  // (certificate_table.h looks inside).
  std::uint32_t certificateTableOffset() const { return certificateOffset_; }
  std::uint32_t certificateTableSize() const { return certificateSize_; }

  // Where the headers' and the sections' file data end: a certificate table
  // appended to the file lies at or past this offset.
  std::size_t imageDataEnd() const;

  std::string_view bytes() const { return bytes_; }

 private:
  bool MapRva(std::uint32_t rva, std::size_t* offset, std::size_t* limit) const;
  bool ResourceTree(std::string_view* tree) const;
  // The resource tree, the offset in it of the language directory of
  // `type`/`name`, and the languages that directory lists.
  ResourceLookup OpenLanguages(const ResourceKey& type, const ResourceKey& name,
                               std::string_view* tree, std::size_t* directory,
                               std::vector<WORD>* languages) const;

  std::string_view bytes_;
  bool is64_ = false;
  WORD machine_ = 0;
  std::uint32_t sectionAlignment_ = 0;
  std::uint32_t sizeOfHeaders_ = 0;
  std::size_t sectionTable_ = 0;
  std::size_t sectionCount_ = 0;
  std::uint32_t resourceRva_ = 0;
  std::uint32_t resourceSize_ = 0;
  std::uint32_t certificateOffset_ = 0;
  std::uint32_t certificateSize_ = 0;
};

}  // namespace standin
