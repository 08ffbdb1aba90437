#include "tools/gdfpack/pack/byte_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace pe_writer {
namespace {

TEST(ByteWriter, WritesLittleEndianFieldsInOrder) {
  std::string out(20, '\xEE');
  ByteWriter writer(&out, 1);
  writer.U8(0x01);
  writer.U16(0x0302);
  writer.U32(0x07060504);
  writer.U64(0x0F0E0D0C0B0A0908ull);
  writer.Bytes("PE");
  EXPECT_EQ(writer.at(), 18u);
  EXPECT_EQ(out, std::string("\xEE\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
                             "PE\xEE\xEE",
                             20));
}

TEST(ByteWriter, RefusesAFieldPastTheEnd) {
  std::string out(6, '\0');
  ByteWriter writer(&out, 4);
  EXPECT_THROW(writer.U32(1), std::out_of_range);
  ByteWriter beyond(&out, 7);
  EXPECT_THROW(beyond.U8(1), std::out_of_range);
  ByteWriter last(&out, 4);
  last.U16(0xFFFF);
  EXPECT_EQ(out, std::string("\0\0\0\0\xFF\xFF", 6));
  EXPECT_THROW(last.Zeros(1), std::out_of_range);
}

}  // namespace
}  // namespace pe_writer
