// Loading the stand-in's XML DOM documents the way MSXML's default document
// loads one, hardened: the encoding comes from the byte order mark or the
// declaration, whitespace-only text between elements is dropped, no external
// entity, external DTD or network resource is ever read, libxml2's errors are
// never printed, and a document whose entity expansion, depth or text length
// passes libxml2's bounds fails to load.
#pragma once

#include <functional>
#include <string_view>

#include "standin/msxml/msxml_tree.h"

namespace standin::dom {

// A document with no content, as a new DOM document starts.
TreePtr EmptyTree();

// Supplies the document's bytes: fills up to `size` bytes of `buffer` and
// returns how many it gave, 0 at the end, or -1 when reading failed.
using ReadBytes = std::function<int(char* buffer, int size)>;

// Parses the bytes `read` supplies until its end; the encoding comes from the
// byte order mark or the declaration (UTF-8 without either).  Null when the
// document is not well formed (bytes that are not text in its encoding
// included) or needs anything from outside itself.
TreePtr ParseBytes(const ReadBytes& read);

// Parses a document given as UTF-16 text; a declared encoding is not applied.
// Null as for ParseBytes, and for text with an unpaired surrogate.
TreePtr ParseText(std::u16string_view text);

}  // namespace standin::dom
