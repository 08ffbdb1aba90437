// The GDF check's verdict, the same on every platform; the reading itself
// is the platform's (gdf_xml_reader.h).
#include "tools/gdfpack/pack/gdf_xml_check.h"

#include <climits>

#include "tools/gdfpack/pack/gdf_xml_reader.h"

namespace gdfpack {

namespace {

// Whether the bytes are UTF-32 (either byte order): with a byte order mark,
// or a first character that is "<" in four bytes.
bool IsUtf32(const std::string& bytes) {
  if (bytes.size() < 4) return false;
  const std::string head = bytes.substr(0, 4);
  return head == std::string("\x00\x00\xFE\xFF", 4) || head == std::string("\xFF\xFE\x00\x00", 4) ||
         head == std::string("\x00\x00\x00<", 4) || head == std::string("<\x00\x00\x00", 4);
}

}  // namespace

bool CheckGdfXml(const std::string& bytes, std::string* error, XmlReading* readingOut) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    *error = "the GDF is too large to read";
    return false;
  }
  if (IsUtf32(bytes)) {
    *error = "the GDF is UTF-32, which the XML reader does not take; save it as UTF-8 or UTF-16";
    return false;
  }
  XmlReading own;
  XmlReading& reading = readingOut ? *readingOut : own;
  if (!ReadXml(bytes, &reading, error)) return false;
  if (!reading.wellFormed) {
    if (reading.line > 0) {
      *error = "not well-formed XML at line " + std::to_string(reading.line) + ", column " +
               std::to_string(reading.column) + ": " + reading.message;
    } else {
      *error = "not well-formed XML: " +
               (reading.message.empty() ? std::string("unreadable") : reading.message);
    }
    return false;
  }
  if (reading.rootName != "GameDefinitionFile") {
    *error = "the root element is '" + reading.rootName + "'" +
             (reading.rootLine > 0 ? " (line " + std::to_string(reading.rootLine) + ")" : "") +
             ", not GameDefinitionFile: the tool finds no game or task in it";
    return false;
  }
  return true;
}

}  // namespace gdfpack
