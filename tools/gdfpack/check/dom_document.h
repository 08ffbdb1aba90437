// The platform's XML DOM, as `gdfpack check` reads a GDF from its bytes for
// what the Games Explorer shows of it: MSXML's document object on Windows
// (dom_document-win32.cc), the stand-in's on Linux (dom_document-posix.cc),
// which needs no simulated machine.  The reading itself is shared
// (dom_document.cc).
#pragma once

#include <string>

#include "platform/win32.h"

namespace gdfpack {

// A new document object of the platform's DOM, or null (each platform's
// own twin).
IXMLDOMDocument* NewDomDocument();

// What the DOM needs for as long as one reading lasts: COM, on Windows.
// Every node is released before the session ends.
class DomSession {
 public:
  DomSession();
  ~DomSession();
  DomSession(const DomSession&) = delete;
  DomSession& operator=(const DomSession&) = delete;

  // The document node of `bytes` (their encoding from the byte order mark
  // or the declaration, as the tool's own loading takes it), or null when
  // they are not a well-formed document.  The caller releases it.
  IXMLDOMNode* Load(const std::string& bytes);

 private:
  bool comInitialised_ = false;
};

}  // namespace gdfpack
