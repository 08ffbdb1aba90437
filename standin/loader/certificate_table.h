// Whether a module carries an Authenticode signature, as far as its shape
// goes: the attribute certificate table that the header's security directory
// names, read entry by entry (WIN_CERTIFICATE: length, revision, type, then
// the signature).  Structure only: no signature is decoded or verified, no
// certificate is checked against anything, so "sound" says that Windows will
// find a PKCS #7 signature where it looks, not that the signature is valid
// (osslsigncode verify, or Windows' own check, says that).
#pragma once

#include <cstddef>
#include <string_view>

#include "standin/loader/pe_image.h"

namespace standin {

enum class CertificateTableState {
  kAbsent,   // no certificate table: the module is not signed
  kSound,    // every entry is a PKCS #7 signed-data blob within the table
  kDamaged,  // a table is named but cannot be what Windows reads
};

struct CertificateTableReport {
  CertificateTableState state = CertificateTableState::kAbsent;
  std::size_t offset = 0;    // the table's file offset, as the directory gives it
  std::size_t size = 0;      // its size, as the directory gives it
  std::size_t entries = 0;   // WIN_CERTIFICATE entries read before any fault
  std::string_view problem;  // kDamaged: what is wrong, in a few words
};

// Reads the certificate table of a parsed image.  Sound means: the table
// starts on an 8-byte boundary past the headers' and sections' data and ends
// within the file, and it is a run of entries, each starting on an 8-byte
// boundary, with a length that covers its 8-byte header and stays within the
// table, revision 0x0200 (WIN_CERT_REVISION_2_0) and type 2
// (WIN_CERT_TYPE_PKCS_SIGNED_DATA, which Authenticode uses).
CertificateTableReport InspectCertificateTable(const PeImage& image);

}  // namespace standin
