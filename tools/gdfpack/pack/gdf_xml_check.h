// Whether bytes are a GDF at all: well-formed XML whose root element is
// GameDefinitionFile.  gdfpack refuses to pack anything else unless told to,
// and `gdfpack check` stops there with the same message.
#pragma once

#include <string>

#include "tools/gdfpack/pack/gdf_xml_reader.h"

namespace gdfpack {

// True for a well-formed document whose root element's name, as written,
// is GameDefinitionFile.  Otherwise `error` says what is wrong, with the
// line and column for XML that is not well-formed.  No external entity,
// DTD or network resource is read.  `reading` (if any) receives what the
// reader made of it, the gameID among it.
bool CheckGdfXml(const std::string& bytes, std::string* error, XmlReading* reading = nullptr);

}  // namespace gdfpack
