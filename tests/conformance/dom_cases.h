// How MSXML's default document selects nodes and finds attributes, as the
// system asks for them: one document per behaviour and one row per query or
// attribute name, with what Windows gives.  The conformance program checks
// every row against the platform it runs on (the stand-in, or Wine).
#pragma once

#include "platform/win32.h"

namespace dom_cases {

// selectSingleNode gives the first match in document order.
inline constexpr const WCHAR* kOrderDocument =
    W("<r><a><x><b id=\"1\"/></x><b id=\"2\"/></a><a><b id=\"3\"/></a>")
        W("<b id=\"4\"><b id=\"5\"/></b></r>");

struct SelectCase {
  const WCHAR* query;
  const WCHAR* name;           // of the node selected; nullptr: nothing is (S_FALSE)
  const WCHAR* id;             // its "id" attribute; nullptr: it has none
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr SelectCase kSelections[] = {
    {W("//b"), W("b"), W("1")},
    {W("//a/b"), W("b"), W("2")},
    {W("/r/a/b"), W("b"), W("2")},
    {W("r/b"), W("b"), W("4")},
    {W("//b/b"), W("b"), W("5")},
    {W("r/*/b"), W("b"), W("2")},
    {W("//x/.."), W("a"), nullptr},
    // A chain under the wrong parent, and names in another case, match
    // nothing.
    {W("//r/x/b"), nullptr, nullptr},
    {W("//R/a"), nullptr, nullptr},
};

// Attributes are found by their exact name, their values with entities and
// references replaced and white space made spaces.
inline constexpr const WCHAR* kAttributeDocument = W("<!DOCTYPE FileTask [<!ENTITY dir \"bin\">]>")
    W("<FileTask path=\"&dir;\\game.exe\" arguments=\"\" Link=\"a &amp; b&#x20;&lt;&#65;\" ")
        W("spaced=\" x\ty \"/>");

// The element the attributes are read from.
inline constexpr const WCHAR* kAttributeElement = W("FileTask");

struct AttributeCase {
  const WCHAR* name;
  const WCHAR* value;          // nullptr: there is no such attribute (S_FALSE)
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr AttributeCase kAttributes[] = {
    {W("path"), W("bin\\game.exe")},
    {W("arguments"), W("")},
    {W("Link"), W("a & b <A")},
    {W("spaced"), W(" x y ")},
    {W("Path"), nullptr},
    {W("PATH"), nullptr},
    {W("link"), nullptr},
    {W("baseKnownFolderID"), nullptr},
    {W(""), nullptr},
};

}  // namespace dom_cases
