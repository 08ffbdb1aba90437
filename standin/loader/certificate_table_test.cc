/*
 * Builds a real PE module, appends a certificate table to it, damages the table or its directory
 * entry where a case asks for that, and checks the report that comes back. The table of cases runs
 * for both x64 and x86 modules, because the security directory lies at a different place in each.
 * A last test shows that the signature's own bytes have no say in the result.
 */
#include "standin/loader/certificate_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/loader/certificate_fixture.h"
#include "tools/gdfpack/pack/pe_writer.h"

namespace standin {
namespace {

using testing_fixture::AppendCertificateTable;
using testing_fixture::CertificateEntry;
using testing_fixture::PutLe;
using testing_fixture::SecurityDirectoryAt;
using testing_fixture::SoundEntry;

// The machine decides the optional header's form. By the fixture's reckoning the security
// directory entry then lies 144 bytes into that header for PE32+ and 128 bytes for PE32.
std::string Module(pe_writer::PeMachine machine) {
  return pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", "<GameDefinitionFile/>"}},
                                        machine);
}

CertificateTableReport Inspect(const std::string& bytes) {
  PeImage image;
  if (!image.Parse(bytes)) {
    // The empty report returned below reads as absent, so without this failure a module that does
    // not parse would pass the unsigned case.
    ADD_FAILURE() << "not a PE image";
    return {};
  }
  return InspectCertificateTable(image);
}

const char* Name(CertificateTableState state) {
  switch (state) {
    case CertificateTableState::kAbsent:
      return "absent";
    case CertificateTableState::kSound:
      return "sound";
    case CertificateTableState::kDamaged:
      return "damaged";
  }
  return "?";
}

// Tables as a signing tool writes them, and each way one can be wrong.  The
// change runs on the module after the table was appended; `table` is the
// table's offset.
struct Case {
  const char* what;
  std::vector<CertificateEntry> entries;  // none: the module is left unsigned
  // Null leaves the table as appended. The lambdas below capture nothing, which is what lets them
  // convert to this plain function pointer.
  void (*change)(std::string& image, std::size_t table);
  CertificateTableState state;
  // Entries that passed every check before the fault, so a damaged table may still count one.
  std::size_t entriesRead;
  // Empty for absent and sound tables, whose reports leave the problem unset.
  const char* problem;  // kDamaged's words
};

// The first field is a file offset, unlike the other data directories, which hold addresses
// relative to the loaded image.
void SetDirectory(std::string& image, std::uint32_t offset, std::uint32_t size) {
  PutLe(image, SecurityDirectoryAt(image), offset, 4);
  PutLe(image, SecurityDirectoryAt(image) + 4, size, 4);
}
// Counts to the end of the file, padding included, so it is the table's size only while nothing
// else follows the table.
std::uint32_t Size(const std::string& image, std::size_t table) {
  return static_cast<std::uint32_t>(image.size() - table);
}

// An entry's length is its signature plus the 8-byte header, and the next entry starts at the
// following multiple of 8. So 1500 bytes make a length of 1508 padded to 1512, while 1496 make
// 1504 and need no padding. Where a case spells out its entry, the length written and the bytes
// present are set apart: 4000 is claimed where the table holds 112.
const Case kCases[] = {
    {"unsigned", {}, nullptr, CertificateTableState::kAbsent, 0, ""},
    {"one signature", {SoundEntry(1500)}, nullptr, CertificateTableState::kSound, 1, ""},
    {"a length already a multiple of 8",
     {SoundEntry(1496)},
     nullptr,
     CertificateTableState::kSound,
     1,
     ""},
    {"two signatures (a nested one's table)",
     {SoundEntry(1501), SoundEntry(77)},
     nullptr,
     CertificateTableState::kSound,
     2,
     ""},
    {"the last entry's padding left out of the size",
     {SoundEntry(1501)},
     [](std::string& i, std::size_t t) { SetDirectory(i, static_cast<std::uint32_t>(t), 1509); },
     CertificateTableState::kSound,
     1,
     ""},
    {"size without offset",
     {SoundEntry(100)},
     [](std::string& i, std::size_t t) { SetDirectory(i, 0, Size(i, t)); },
     CertificateTableState::kDamaged,
     0,
     "a table at offset 0"},
    {"offset without size",
     {SoundEntry(100)},
     [](std::string& i, std::size_t t) { SetDirectory(i, static_cast<std::uint32_t>(t), 0); },
     CertificateTableState::kDamaged,
     0,
     "an empty table"},
    {"off an 8-byte boundary",
     {SoundEntry(100)},
     [](std::string& i, std::size_t t) {
       // Taking the same 4 bytes off the size keeps the table's end at the end of the file, so the
       // alignment check is the one that must answer.
       SetDirectory(i, static_cast<std::uint32_t>(t + 4), Size(i, t) - 4);
     },
     CertificateTableState::kDamaged,
     0,
     "a table off an 8-byte boundary"},
    {"size past the end of the file",
     {SoundEntry(100)},
     [](std::string& i, std::size_t t) {
       // The table is 112 bytes long and the directory now says 120, which is 8 more than the file
       // holds.
       SetDirectory(i, static_cast<std::uint32_t>(t), Size(i, t) + 8);
     },
     CertificateTableState::kDamaged,
     0,
     "a table that runs past the end of the file"},
    {"offset past the end of the file",
     {SoundEntry(100)},
     [](std::string& i, std::size_t) { SetDirectory(i, 0xFFFFFFF8u, 0x10); },
     CertificateTableState::kDamaged,
     0,
     "a table that runs past the end of the file"},
    {"size wraps around",
     {SoundEntry(100)},
     [](std::string& i, std::size_t t) {
       // Added to the offset in 32 bits, this size would wrap to 8 bytes before the table and seem
       // to fit; the case holds the reader to a comparison that cannot wrap.
       SetDirectory(i, static_cast<std::uint32_t>(t), 0xFFFFFFF8u);
     },
     CertificateTableState::kDamaged,
     0,
     "a table that runs past the end of the file"},
    {"inside the section's data",
     {SoundEntry(100)},
     [](std::string& i, std::size_t t) {
       // Moving back by 8 keeps the alignment, and the larger size keeps the end in place, so what
       // is left to refuse is the overlap with the image's data.
       SetDirectory(i, static_cast<std::uint32_t>(t - 8), Size(i, t) + 8);
     },
     CertificateTableState::kDamaged,
     0,
     "a table inside the headers or sections"},
    {"an entry shorter than its header",
     {{4, 0x0200, 2, 0}},
     nullptr,
     CertificateTableState::kDamaged,
     0,
     "an entry shorter than its header"},
    {"an entry of 8 bytes: a header and nothing in it",
     {{8, 0x0200, 2, 0}},
     nullptr,
     CertificateTableState::kDamaged,
     0,
     "an entry shorter than its header"},
    {"an entry longer than the table",
     {{4000, 0x0200, 2, 100}},
     nullptr,
     CertificateTableState::kDamaged,
     0,
     "an entry runs past the table"},
    {"revision 1.0",
     {{108, 0x0100, 2, 100}},
     nullptr,
     CertificateTableState::kDamaged,
     0,
     "an entry of another revision"},
    {"an X.509 certificate, not PKCS #7",
     {{108, 0x0200, 1, 100}},
     nullptr,
     CertificateTableState::kDamaged,
     0,
     "an entry that is not PKCS #7 signed data"},
    {"a sound entry, then a damaged one",
     {SoundEntry(100), {108, 0x0200, 4, 100}},
     nullptr,
     CertificateTableState::kDamaged,
     1,
     "an entry that is not PKCS #7 signed data"},
    {"bytes after the last entry",
     {SoundEntry(100)},
     [](std::string& i, std::size_t t) {
       // The entry fills 112 bytes and the table becomes 116. The 4 bytes left over are too few
       // for a header, so the fault comes after one entry has been counted.
       i.append(4, '\0');
       SetDirectory(i, static_cast<std::uint32_t>(t), Size(i, t));
     },
     CertificateTableState::kDamaged,
     1,
     "bytes after the last entry"},
};

TEST(CertificateTableTest, TellsSoundTablesFromDamagedOnes) {
  for (pe_writer::PeMachine machine : {pe_writer::PeMachine::kX64, pe_writer::PeMachine::kX86}) {
    for (const Case& c : kCases) {
      const std::string label =
          std::string(c.what) + (machine == pe_writer::PeMachine::kX86 ? " (x86)" : " (x64)");
      std::string image = Module(machine);
      std::size_t table = 0;
      // An unsigned module keeps a table offset of 0 and its directory entry as the writer left
      // it.
      if (!c.entries.empty()) table = AppendCertificateTable(image, c.entries);
      // Must follow the append, which sets the directory entry itself and would undo the change.
      if (c.change != nullptr) c.change(image, table);
      const CertificateTableReport report = Inspect(image);
      EXPECT_STREQ(Name(report.state), Name(c.state)) << label;
      EXPECT_EQ(report.entries, c.entriesRead) << label;
      EXPECT_EQ(report.problem, c.problem) << label;
      // Damaged cases may have moved the directory's offset on purpose, so the offset is compared
      // only where the table is sound.
      if (c.state == CertificateTableState::kSound) {
        EXPECT_EQ(report.offset, table) << label;
      }
    }
  }
}

// The report reads only the structure: a signature whose bytes were
// changed, which no verifier would accept, is still a sound table.
TEST(CertificateTableTest, SaysNothingOfTheSignatureItself) {
  std::string image = Module(pe_writer::PeMachine::kX64);
  const std::size_t table = AppendCertificateTable(image, {SoundEntry(200)});
  // Starts after the 8-byte header, so the length, revision and type stay as written and only the
  // signature's 200 bytes change.
  for (std::size_t i = table + 8; i < table + 208; ++i) image[i] = '\xFF';
  const CertificateTableReport report = Inspect(image);
  EXPECT_EQ(report.state, CertificateTableState::kSound);
  EXPECT_EQ(report.entries, 1u);
  // 8 bytes of header and 200 of signature, already a multiple of 8, so no padding is added.
  EXPECT_EQ(report.size, 208u);
}

}  // namespace
}  // namespace standin
