// The platform's XML reader as the GDF check uses it: libxml2 on Linux,
// MSXML on Windows.  It only reads; gdf_xml_check.cc words the verdict.
#pragma once

#include <string>

namespace gdfpack {

// What the reader made of a document.
struct XmlReading {
  bool wellFormed = false;
  // The first error, when not well-formed: where (line 0 when the reader
  // does not say) and the reader's own words for it.
  int line = 0;
  int column = 0;
  std::string message;
  // The root element's name as written (with its prefix), and its line (0
  // when the reader does not tell lines of elements).
  std::string rootName;
  int rootLine = 0;
  // The gameID attribute of the root's first GameDefinition element, as
  // written, when there is one.
  bool hasGameId = false;
  std::string gameId;
  // Whether that GameDefinition declares a rating (Ratings/Rating).
  bool hasRating = false;
};

// Reads `bytes` (at most INT_MAX of them) for their structure alone: no
// external entity, DTD or network resource is read.  False with `failure`
// when the reader itself could not be run (out of memory, no XML reader).
bool ReadXml(const std::string& bytes, XmlReading* reading, std::string* failure);

}  // namespace gdfpack
