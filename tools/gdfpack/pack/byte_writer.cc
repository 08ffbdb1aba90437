#include "tools/gdfpack/pack/byte_writer.h"

#include <cstring>
#include <stdexcept>

namespace pe_writer {

char* ByteWriter::Take(std::size_t size) {
  if (at_ > out_->size() || size > out_->size() - at_) {
    throw std::out_of_range("a field beyond the end of the image");
  }
  char* field = out_->data() + at_;
  at_ += size;
  return field;
}

void ByteWriter::U8(std::uint8_t value) { *Take(1) = static_cast<char>(value); }

void ByteWriter::U16(std::uint16_t value) {
  char* field = Take(2);
  field[0] = static_cast<char>(value & 0xFF);
  field[1] = static_cast<char>(value >> 8);
}

void ByteWriter::U32(std::uint32_t value) {
  U16(static_cast<std::uint16_t>(value & 0xFFFF));
  U16(static_cast<std::uint16_t>(value >> 16));
}

void ByteWriter::U64(std::uint64_t value) {
  U32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  U32(static_cast<std::uint32_t>(value >> 32));
}

void ByteWriter::Bytes(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(Take(bytes.size()), bytes.data(), bytes.size());
}

void ByteWriter::Zeros(std::size_t count) {
  if (count == 0) return;
  std::memset(Take(count), 0, count);
}

}  // namespace pe_writer
