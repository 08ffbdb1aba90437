// Selection expressions of the stand-in's XML DOM (selectSingleNode): the
// path forms that MSXML's default selection language shares with XPath.
//
//   /a/b     from the document         a/b    child steps from the node
//   //a/b    the chain at any depth    a//b   b at any depth below a
//   *        any element child         @n     attribute n (@* any)
//   .  ..    the node, its parent      text() comment() pi() node()
//
// Names are compared with the qualified name as written, case included; a
// default namespace does not hide an element.  Predicates, unions and other
// functions are not supported and fail as a syntax error.
#pragma once

#include <string_view>

#include "standin/msxml/msxml_tree.h"

namespace standin::dom {

enum class SelectResult { kFound, kNone, kBadExpression };

// The first node in document order that `expression` selects from `context`.
SelectResult SelectFirst(const NodeRef& context, std::u16string_view expression, NodeRef* found);

}  // namespace standin::dom
