// The resources a module holds, as the PE writer takes them: each a type,
// a name and a language, and its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace pe_writer {

// A resource type or name: a numeric ID or a UTF-16 string.
struct ResourceName {
  ResourceName(std::uint16_t number) : isId(true), id(number) {}  // NOLINT: implicit by design
  ResourceName(std::u16string name) : isId(false), text(std::move(name)) {}  // NOLINT
  ResourceName(const char16_t* name) : isId(false), text(name) {}            // NOLINT

  bool isId;
  std::uint16_t id = 0;
  std::u16string text;
};

struct ResourceEntry {
  ResourceName type;
  ResourceName name;
  std::string bytes;
  std::uint16_t language = 0;  // LANG_NEUTRAL
};

}  // namespace pe_writer
