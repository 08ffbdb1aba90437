// A cursor that writes little-endian fields into a buffer laid out
// beforehand: the PE headers and the resource section are written through
// it, field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pe_writer {

class ByteWriter {
 public:
  // Writes into `out` from offset `at` on.  A field that would not fit
  // inside `out` throws std::out_of_range: the layout is wrong.
  ByteWriter(std::string* out, std::size_t at) : out_(out), at_(at) {}

  void U8(std::uint8_t value);
  void U16(std::uint16_t value);
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  void Bytes(std::string_view bytes);
  void Zeros(std::size_t count);

  // Where the next field goes.
  std::size_t at() const { return at_; }

 private:
  char* Take(std::size_t size);

  std::string* out_;
  std::size_t at_;
};

}  // namespace pe_writer
