/*
 * Judges the table that the security directory names in two stages: first its offset and size
 * against the file and the image's own data, then its entries one after another. The second stage
 * reads bytes without checks of its own against the file, so it relies on the first. The report is
 * passed along by value, and the first fault found ends the inspection.
 */
#include "standin/loader/certificate_table.h"

#include <cstdint>

namespace standin {
namespace {

constexpr std::size_t kEntryHeaderSize = 8;  // dwLength, wRevision, wCertificateType
constexpr std::uint16_t kRevision2 = 0x0200;
constexpr std::uint16_t kPkcsSignedData = 0x0002;

std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Goes from the highest byte down, so the bytes 08 02 00 00 give 0x208. The cast keeps a byte
  // above 0x7F from being sign-extended.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
std::uint16_t Read16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// Keeps the offset, size and entry count gathered so far. The problem is only a view, so callers
// must pass text that outlives the report, such as a literal.
CertificateTableReport Damaged(CertificateTableReport report, std::string_view problem) {
  report.state = CertificateTableState::kDamaged;
  report.problem = problem;
  return report;
}

// The entries of a table that lies within the file: [start, end).
CertificateTableReport ReadEntries(std::string_view bytes, std::size_t start, std::size_t end,
                                   CertificateTableReport report) {
  std::size_t at = start;
  while (at < end) {
    if (end - at < kEntryHeaderSize) return Damaged(report, "bytes after the last entry");
    const std::uint32_t length = Read32(bytes, at);
    // A length of exactly 8 is refused too, as it leaves no signature.
    if (length <= kEntryHeaderSize) return Damaged(report, "an entry shorter than its header");
    if (length > end - at) return Damaged(report, "an entry runs past the table");
    if (Read16(bytes, at + 4) != kRevision2) return Damaged(report, "an entry of another revision");
    if (Read16(bytes, at + 6) != kPkcsSignedData) {
      return Damaged(report, "an entry that is not PKCS #7 signed data");
    }
    ++report.entries;
    // The next entry starts on the next 8-byte boundary.
    const std::size_t next = at + ((std::size_t{length} + 7) & ~std::size_t{7});
    // The last entry's padding may lie outside the table: a 1509-byte entry rounds up to 1512, and
    // the position then stops at the end.
    at = next < end ? next : end;
  }
  return report;
}

}  // namespace

CertificateTableReport InspectCertificateTable(const PeImage& image) {
  CertificateTableReport report;
  report.offset = image.certificateTableOffset();
  report.size = image.certificateTableSize();
  if (report.offset == 0 && report.size == 0) return report;
  const std::string_view bytes = image.bytes();
  if (report.size == 0) return Damaged(report, "an empty table");
  if (report.offset == 0) return Damaged(report, "a table at offset 0");
  if (report.offset % 8 != 0) return Damaged(report, "a table off an 8-byte boundary");
  // Subtracting, once the offset is known to fit, avoids a sum that could wrap around.
  if (report.offset > bytes.size() || report.size > bytes.size() - report.offset) {
    return Damaged(report, "a table that runs past the end of the file");
  }
  if (report.offset < image.imageDataEnd()) {
    return Damaged(report, "a table inside the headers or sections");
  }
  report.state = CertificateTableState::kSound;
  return ReadEntries(bytes, report.offset, report.offset + report.size, report);
}

}  // namespace standin
