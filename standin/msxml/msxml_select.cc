/*
 * Finds the node a path expression selects in a libxml2 tree. The UTF-16 expression becomes UTF-8,
 * Parser turns it into a Path of steps, and SelectFirst feeds the node list of one step into the
 * next through Apply, starting from the document or the context node. An empty list ends the run
 * early. The steps do not keep document order, so the earliest node is picked at the end by
 * comparison. Parsing finishes before a step runs, which tells a bad expression apart from a
 * selection that finds nothing.
 */
#include "standin/msxml/msxml_select.h"

#include <libxml/xpath.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "standin/base/unicode.h"

namespace standin::dom {
namespace {

enum class Axis { kChild, kAttribute, kSelf, kParent, kDescendantOrSelf };

enum class Test {
  kName,     // an element or attribute of that qualified name
  kAnyName,  // "*" or "@*"
  kNode,     // node(), and the test of ".", ".." and "//"
  kText,     // text(): text and CDATA
  kComment,  // comment()
  kPi,       // processing-instruction() or pi()
};

struct Step {
  Axis axis;
  Test test;
  std::string name;  // for kName
};

// An absolute path with no steps is "/" and selects the document itself.
struct Path {
  bool absolute = false;
  std::vector<Step> steps;
};

// Takes bytes of UTF-8, not characters: any byte from 0x80 up passes, so a name with letters
// outside ASCII is accepted without decoding it.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Reads steps and separators in turn: "a//b" gives child a, descendant-or-self node(), child b.
  // After a separator a step must follow, so "a/" and "//" alone fail.
  bool Parse(Path* path) {
    SkipSpace();
    if (AtEnd()) return false;
    // The longer token goes first, since Take("/") would accept the first slash of "//".
    if (Take("//")) {
      path->absolute = true;
      path->steps.push_back({Axis::kDescendantOrSelf, Test::kNode, {}});
    } else if (Take("/")) {
      path->absolute = true;
      SkipSpace();
      if (AtEnd()) return true;
    }
    for (;;) {
      if (!ParseStep(path)) return false;
      SkipSpace();
      if (AtEnd()) return true;
      if (Take("//")) {
        path->steps.push_back({Axis::kDescendantOrSelf, Test::kNode, {}});
      } else if (!Take("/")) {
        return false;
      }
    }
  }

 private:
  bool AtEnd() const { return at_ >= text_.size(); }
  // Gives 0 past the end, which is no name character, so the loops in ParseName stop there without
  // a bounds check of their own.
  unsigned char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? static_cast<unsigned char>(text_[at_ + ahead]) : 0;
  }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')) ++at_;
  }
  bool Take(std::string_view token) {
    if (text_.substr(at_, token.size()) != token) return false;
    at_ += token.size();
    return true;
  }

  // NCName, and a QName's second part after one colon.
  bool ParseName(std::string* name) {
    std::size_t start = at_;
    if (!IsNameStart(Peek())) return false;
    while (IsNameChar(Peek())) ++at_;
    if (Peek() == ':') {
      // Refuses "p:" and also "child::r", where the second colon cannot start a name.
      if (!IsNameStart(Peek(1))) return false;
      ++at_;
      while (IsNameChar(Peek())) ++at_;
    }
    *name = std::string(text_.substr(start, at_ - start));
    return true;
  }

  bool ParseStep(Path* path) {
    SkipSpace();
    if (Take("..")) {
      path->steps.push_back({Axis::kParent, Test::kNode, {}});
      return true;
    }
    if (Take(".")) {
      path->steps.push_back({Axis::kSelf, Test::kNode, {}});
      return true;
    }
    Axis axis = Axis::kChild;
    if (Take("@")) {
      axis = Axis::kAttribute;
      SkipSpace();
    }
    if (Take("*")) {
      path->steps.push_back({axis, Test::kAnyName, {}});
      return true;
    }
    std::string name;
    if (!ParseName(&name)) return false;
    SkipSpace();
    if (!Take("(")) {
      path->steps.push_back({axis, Test::kName, std::move(name)});
      return true;
    }
    // A node test; other functions, and arguments, are not supported.
    SkipSpace();
    // Node tests exist on the child axis alone, so "@text()" fails here; "last()" gets past this
    // check and is refused by its name below.
    if (axis != Axis::kChild || !Take(")")) return false;
    Test test;
    if (name == "node") {
      test = Test::kNode;
    } else if (name == "text") {
      test = Test::kText;
    } else if (name == "comment") {
      test = Test::kComment;
    } else if (name == "processing-instruction" || name == "pi") {
      test = Test::kPi;
    } else {
      return false;
    }
    path->steps.push_back({axis, test, {}});
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

bool IsElement(xmlNodePtr node) { return node->type == XML_ELEMENT_NODE; }

// Whether a child (or, for names, an attribute) passes the step's test.
bool Matches(const Step& step, xmlNodePtr node) {
  switch (step.test) {
    case Test::kName:
      return (IsElement(node) || node->type == XML_ATTRIBUTE_NODE) &&
             HasQualifiedName(node, step.name);
    case Test::kAnyName:
      return IsElement(node) || node->type == XML_ATTRIBUTE_NODE;
    case Test::kNode:
      return node->type != XML_DTD_NODE;
    case Test::kText:
      return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
    case Test::kComment:
      return node->type == XML_COMMENT_NODE;
    case Test::kPi:
      return node->type == XML_PI_NODE;
  }
  return false;
}

// Every node of the subtrees below `roots`, each once: a subtree already
// walked from an earlier root is not walked again.
void AddDescendantsOrSelf(const std::vector<xmlNodePtr>& roots, std::vector<xmlNodePtr>* out) {
  std::unordered_set<xmlNodePtr> seen;
  for (xmlNodePtr root : roots) {
    // A root inside an earlier root's subtree has been listed already.
    if (!seen.insert(root).second) continue;
    out->push_back(root);
    if (root->type != XML_ELEMENT_NODE && root->type != XML_DOCUMENT_NODE) continue;
    xmlNodePtr node = root->children;
    // Walks without recursion, so a deep tree costs no stack: down to the children, else on to the
    // next sibling, climbing through parents until one has a sibling or the root is reached.
    while (node && node != root) {
      bool descend = false;
      if (seen.insert(node).second) {
        if (node->type != XML_DTD_NODE) out->push_back(node);
        descend = IsElement(node) && node->children;
      }
      if (descend) {
        node = node->children;
        continue;
      }
      while (node != root && !node->next) node = node->parent;
      if (node == root) break;
      node = node->next;
    }
  }
}

// Input without duplicates gives output without duplicates: a child or attribute has a single
// parent, and the parent and descendant axes filter repeats with a set.
std::vector<xmlNodePtr> Apply(const Step& step, const std::vector<xmlNodePtr>& nodes) {
  std::vector<xmlNodePtr> out;
  switch (step.axis) {
    case Axis::kChild:
      for (xmlNodePtr node : nodes) {
        if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE) continue;
        for (xmlNodePtr child = node->children; child; child = child->next) {
          if (Matches(step, child)) out.push_back(child);
        }
      }
      break;
    case Axis::kAttribute:
      for (xmlNodePtr node : nodes) {
        if (!IsElement(node)) continue;
        for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
          auto* attributeNode = reinterpret_cast<xmlNodePtr>(attribute);
          if (Matches(step, attributeNode)) out.push_back(attributeNode);
        }
      }
      break;
    case Axis::kSelf:
      out = nodes;
      break;
    case Axis::kParent: {
      std::unordered_set<xmlNodePtr> seen;
      for (xmlNodePtr node : nodes) {
        // The document has no parent, so ".." from it adds nothing.
        xmlNodePtr parent = node->parent;
        if (parent && seen.insert(parent).second) out.push_back(parent);
      }
      break;
    }
    case Axis::kDescendantOrSelf:
      AddDescendantsOrSelf(nodes, &out);
      break;
  }
  return out;
}

}  // namespace

// Writes `found` on kFound and leaves it alone otherwise. An expression that is not valid UTF-16
// counts as a bad one.
SelectResult SelectFirst(const NodeRef& context, std::u16string_view expression, NodeRef* found) {
  std::string text;
  Path path;
  if (!Utf16ToUtf8Strict(expression, &text) || !Parser(text).Parse(&path)) {
    return SelectResult::kBadExpression;
  }

  // A namespace declaration or the XML declaration as context has no node of
  // libxml2's: it stands for itself until a step leaves it.
  bool atContext = false;
  std::vector<xmlNodePtr> nodes;
  if (path.absolute) {
    nodes.push_back(reinterpret_cast<xmlNodePtr>(context.tree->doc()));
  } else if (context.kind == NodeKind::kNode) {
    nodes.push_back(context.node);
  } else {
    atContext = true;
  }
  for (const Step& step : path.steps) {
    if (atContext) {
      if (step.axis == Axis::kSelf || step.axis == Axis::kDescendantOrSelf) continue;
      atContext = false;
      // The parent of a namespace declaration is its element, that of the XML
      // declaration the document; a part of the declaration has none here.
      if (step.axis == Axis::kParent && context.kind != NodeKind::kDeclarationPart) {
        nodes.push_back(context.node);
      }
      // A child or attribute step leaves the list empty here, which ends as kNone below.
      continue;
    }
    nodes = Apply(step, nodes);
    if (nodes.empty()) return SelectResult::kNone;
  }
  if (atContext) {
    *found = context;
    return SelectResult::kFound;
  }
  if (nodes.empty()) return SelectResult::kNone;
  xmlNodePtr first = nodes.front();
  // The list can be out of order: when an outer a holds an inner a and then b2, and the inner a
  // holds b1, "//a/b" lists b2 before b1, though b1 comes first. xmlXPathCmpNodes gives 1 when its
  // first argument precedes the second.
  for (xmlNodePtr node : nodes) {
    if (xmlXPathCmpNodes(node, first) == 1) first = node;
  }
  *found = NodeRef{context.tree, NodeKind::kNode, first, nullptr, 0};
  return SelectResult::kFound;
}

}  // namespace standin::dom
