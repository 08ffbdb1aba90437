// certificate_probe FILE: what the stand-in's loader makes of a module's
// certificate table (standin/loader/certificate_table.h), for the signing
// tests: "signed: N signature(s)", "not signed", or "damaged: PROBLEM".
// Exit status 0 for each of those, 2 for a file that is not a PE image.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "standin/loader/certificate_table.h"
#include "standin/loader/pe_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: certificate_probe FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  standin::PeImage image;
  if (!in || !image.Parse(bytes)) {
    std::cerr << argv[1] << ": not a PE image\n";
    return 2;
  }
  const standin::CertificateTableReport report = standin::InspectCertificateTable(image);
  switch (report.state) {
    case standin::CertificateTableState::kAbsent:
      std::cout << "not signed\n";
      break;
    case standin::CertificateTableState::kSound:
      std::cout << "signed: " << report.entries
                << (report.entries == 1 ? " signature\n" : " signatures\n");
      break;
    case standin::CertificateTableState::kDamaged:
      std::cout << "damaged: " << report.problem << "\n";
      break;
  }
  return 0;
}
