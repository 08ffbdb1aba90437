// For tests: a certificate table appended to a PE image as a signing tool
// appends one (zero padding to an 8-byte boundary, the entries, the security
// directory set to them), with entries made to order, sound or damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin::testing_fixture {

struct CertificateEntry {
  std::uint32_t length;  // dwLength as written (the header's 8 bytes included)
  std::uint16_t revision = 0x0200;
  std::uint16_t type = 0x0002;
  std::size_t bytes = 0;  // bytes written after the header (before padding)
};

inline void PutLe(std::string& image, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The file offset of the image's security directory entry.
inline std::size_t SecurityDirectoryAt(const std::string& image) {
  const std::size_t pe = static_cast<std::uint8_t>(image[0x3C]) |
                         static_cast<std::uint8_t>(image[0x3D]) << 8 |
                         static_cast<std::size_t>(static_cast<std::uint8_t>(image[0x3E])) << 16;
  const std::size_t optional = pe + 24;
  const bool pe32plus = static_cast<std::uint8_t>(image[optional]) == 0x0B &&
                        static_cast<std::uint8_t>(image[optional + 1]) == 0x02;
  return optional + (pe32plus ? 112 : 96) + 4 * 8;
}

// `image` with the entries appended as a certificate table; each entry is
// padded to 8 bytes, its bytes after the header a pattern standing in for
// the PKCS #7 blob.  Returns the table's offset.
inline std::size_t AppendCertificateTable(std::string& image,
                                          const std::vector<CertificateEntry>& entries) {
  image.resize((image.size() + 7) & ~std::size_t{7}, '\0');
  const std::size_t table = image.size();
  for (const CertificateEntry& entry : entries) {
    const std::size_t at = image.size();
    image.resize(at + 8 + entry.bytes, '\0');
    PutLe(image, at, entry.length, 4);
    PutLe(image, at + 4, entry.revision, 2);
    PutLe(image, at + 6, entry.type, 2);
    for (std::size_t i = 0; i < entry.bytes; ++i)
      image[at + 8 + i] = static_cast<char>(0x30 + i % 7);
    image.resize((image.size() + 7) & ~std::size_t{7}, '\0');
  }
  const std::size_t directory = SecurityDirectoryAt(image);
  PutLe(image, directory, static_cast<std::uint32_t>(table), 4);
  PutLe(image, directory + 4, static_cast<std::uint32_t>(image.size() - table), 4);
  return table;
}

// A sound entry holding `bytes` bytes of signature.
inline CertificateEntry SoundEntry(std::size_t bytes) {
  return {static_cast<std::uint32_t>(8 + bytes), 0x0200, 0x0002, bytes};
}

}  // namespace standin::testing_fixture
