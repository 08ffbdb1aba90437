/*
 * Turns the bytes of a GDF into a GdfMetadata by walking the XML DOM from the root to
 * GameDefinition and from there into its children, with a fresh search for each field.
 * ReadGdfMetadata loads the document and finds the definition; ReadDefinition fills the plain
 * fields and hands versions, ratings, tasks and leftovers to readers of their own. These are built
 * on Elements and Child, which treat a null parent as one without children, so an absent element
 * leaves its field at the default. Node handles own their COM references and are released before
 * the DomSession ends.
 */
#include "tools/gdfpack/check/gdf_metadata.h"

#include <memory>

#include "gdf/gdf_attribute.h"
#include "platform/win32.h"
#include "tools/gdfpack/base/wide_text.h"
#include "tools/gdfpack/check/dom_document.h"

namespace gdfpack {

namespace {

// Gives back the one COM reference a Node holds. unique_ptr does not call its deleter for null, so
// an empty Node needs no check here.
struct Releaser {
  void operator()(IXMLDOMNode* node) const { node->Release(); }
};
using Node = std::unique_ptr<IXMLDOMNode, Releaser>;

// The first kLongestText characters of `text`, then "..." when it is longer
// (a character pair is not split).
std::string Kept(WideText text) {
  // Sizes are counted in UTF-16 units, before the conversion, so the UTF-8 result can be longer
  // than kLongestText bytes.
  if (text.size() <= kLongestText) return Utf8(text);
  std::size_t keep = kLongestText;
  // A high surrogate as the last kept unit would lose its partner to the cut. With such a unit at
  // index 999, keep drops from 1000 to 999 and the whole pair is left out.
  if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  return Utf8(text.substr(0, keep)) + "...";
}

// The name includes any namespace prefix, so g:Name does not match Name. A failed call gives an
// empty string, which matches none of the names looked for here.
std::string NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  std::string text;
  if (SUCCEEDED(node->get_nodeName(&name)) && name) text = Utf8({name, SysStringLen(name)});
  SysFreeString(name);
  return text;
}

// The node's text (its descendants' text joined), white space at either
// end left out.
std::string TextOf(IXMLDOMNode* node) {
  BSTR text = nullptr;
  WideText whole;
  if (SUCCEEDED(node->get_text(&text)) && text) whole.assign(text, SysStringLen(text));
  // SysFreeString accepts null, so the failed case needs no branch.
  SysFreeString(text);
  const WideText space = W(" \t\r\n");
  const std::size_t first = whole.find_first_not_of(space);
  if (first == WideText::npos) return "";
  // Trimming comes before the cut, so leading white space uses up none of the kept characters. For
  // " N " both ends are found at 1, and one character is taken.
  return Kept(whole.substr(first, whole.find_last_not_of(space) - first + 1));
}

// The whole value of the attribute `name`, kept as texts are; false when
// the element has none.
bool AttributeOf(IXMLDOMNode* node, const WCHAR* name, std::string* value) {
  WideText whole;
  // The value arrives inside this callback, which copies it to whole through the untyped pointer;
  // a lambda with captures could not be passed as a plain function.
  auto keep = [](const WCHAR* text, void* into) { static_cast<WideText*>(into)->assign(text); };
  // On this path value stays untouched, which AttributeOr relies on for its empty result.
  if (UseAttributeValue(node, name, keep, &whole) != S_OK) return false;
  *value = Kept(whole);
  return true;
}

// Absent and empty look alike in this result. Where presence itself is recorded, as for gameID and
// URI, the readers call AttributeOf instead.
std::string AttributeOr(IXMLDOMNode* node, const WCHAR* name) {
  std::string value;
  AttributeOf(node, name, &value);
  return value;
}

// The element children of `parent`, in their order.
std::vector<Node> Elements(IXMLDOMNode* parent) {
  std::vector<Node> elements;
  IXMLDOMNode* child = nullptr;
  if (parent) parent->get_firstChild(&child);
  while (child) {
    DOMNodeType type = NODE_INVALID;
    IXMLDOMNode* next = nullptr;
    // The sibling is fetched first because child may be released below, and it is child that leads
    // to the next node.
    child->get_nextSibling(&next);
    if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT) {
      // The reference passes to the vector here; comments, text and other nodes are released at
      // once instead.
      elements.emplace_back(child);
    } else {
      child->Release();
    }
    child = next;
  }
  return elements;
}

// The first element child of `parent` named `name` as written.
Node Child(IXMLDOMNode* parent, const char* name) {
  for (Node& element : Elements(parent)) {
    // The match is moved out of the temporary vector, which then releases the remaining elements.
    if (NameOf(element.get()) == name) return std::move(element);
  }
  return nullptr;
}

// The texts of the children of `parent` named `name`.
std::vector<std::string> ChildTexts(IXMLDOMNode* parent, const char* name) {
  std::vector<std::string> texts;
  for (const Node& element : Elements(parent)) {
    if (NameOf(element.get()) == name) texts.push_back(TextOf(element.get()));
  }
  return texts;
}

std::vector<GdfLink> Links(IXMLDOMNode* parent, const char* name) {
  std::vector<GdfLink> links;
  for (const Node& element : Elements(parent)) {
    if (NameOf(element.get()) != name) continue;
    GdfLink link;
    link.name = TextOf(element.get());
    link.hasUri = AttributeOf(element.get(), W("URI"), &link.uri);
    links.push_back(link);
  }
  return links;
}

std::vector<GdfRating> Ratings(IXMLDOMNode* ratings) {
  std::vector<GdfRating> read;
  for (const Node& element : Elements(ratings)) {
    if (NameOf(element.get()) != "Rating") continue;
    GdfRating rating;
    rating.ratingSystemId = AttributeOr(element.get(), W("ratingSystemID"));
    rating.ratingId = AttributeOr(element.get(), W("ratingID"));
    for (const Node& descriptor : Elements(element.get())) {
      if (NameOf(descriptor.get()) == "Descriptor") {
        rating.descriptors.push_back(AttributeOr(descriptor.get(), W("descriptorID")));
      }
    }
    read.push_back(rating);
  }
  return read;
}

// A task's FileTask or URLTask, the first of either.
void ReadAction(IXMLDOMNode* task, GdfTaskEntry* entry) {
  // The first action found ends the search, so a later one in the same task is ignored. A task
  // with neither keeps Action::kNone and is still listed by ReadTasks.
  for (const Node& element : Elements(task)) {
    const std::string name = NameOf(element.get());
    if (name == "FileTask") {
      entry->action = GdfTaskEntry::Action::kFile;
      entry->path = AttributeOr(element.get(), W("path"));
      entry->arguments = AttributeOr(element.get(), W("arguments"));
      entry->baseKnownFolderId = AttributeOr(element.get(), W("baseKnownFolderID"));
      return;
    }
    if (name == "URLTask") {
      entry->action = GdfTaskEntry::Action::kLink;
      entry->link = AttributeOr(element.get(), W("Link"));
      return;
    }
  }
}

void ReadTasks(IXMLDOMNode* gameTasks, std::vector<GdfTaskEntry>* tasks) {
  // The groups are looked up by name in this order, so Play's tasks come first even when Support
  // precedes it in the GDF.
  for (const char* group : {"Play", "Support"}) {
    const Node parent = Child(gameTasks, group);
    for (const Node& element : Elements(parent.get())) {
      GdfTaskEntry entry;
      entry.support = group[0] == 'S';
      const std::string name = NameOf(element.get());
      // Primary counts only under Play; under Support it fits neither branch and is passed over.
      if (!entry.support && name == "Primary") {
        entry.primary = true;
        entry.name = "Play";
      } else if (name == "Task") {
        entry.index = AttributeOr(element.get(), W("index"));
        entry.name = AttributeOr(element.get(), W("name"));
      } else {
        continue;
      }
      ReadAction(element.get(), &entry);
      tasks->push_back(entry);
    }
  }
}

// The attributes of `element` as written, "name=value" each, namespace
// declarations left out.
std::vector<std::string> AttributesOf(IXMLDOMNode* element) {
  std::vector<std::string> written;
  IXMLDOMNamedNodeMap* attributes = nullptr;
  // The map is released by hand at the end, so no return may be added between here and there
  // without releasing it.
  if (FAILED(element->get_attributes(&attributes)) || !attributes) return written;
  LONG count = 0;
  attributes->get_length(&count);
  for (LONG index = 0; index < count; ++index) {
    IXMLDOMNode* item = nullptr;
    if (attributes->get_item(index, &item) != S_OK || !item) continue;
    const Node attribute(item);
    const std::string name = NameOf(attribute.get());
    // rfind at position 0 tests for a prefix: xmlns:g is dropped, while a name that merely
    // contains xmlns: further on is kept.
    if (name != "xmlns" && name.rfind("xmlns:", 0) != 0) {
      written.push_back(name + "=" + TextOf(attribute.get()));
    }
  }
  attributes->Release();
  return written;
}

// An element as written: its attributes, then its children's names and
// texts (or its own text).
std::string Described(IXMLDOMNode* element) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  for (const std::string& attribute : AttributesOf(element)) add(attribute);
  const std::vector<Node> children = Elements(element);
  for (const Node& child : children) {
    std::string part = NameOf(child.get());
    for (const std::string& attribute : AttributesOf(child.get())) part += " " + attribute;
    const std::string own = TextOf(child.get());
    add(own.empty() ? part : part + ": " + own);
  }
  // With element children present, their texts are already in the parts above, and the element's
  // joined text would repeat them.
  if (children.empty() && !TextOf(element).empty()) add(TextOf(element));
  return text;
}

// Children of GameDefinition that ReadExtras does not list. A field given its own reader must be
// added here, or it is also shown as an extra. ExtendedProperties is here because ReadExtras goes
// through its children separately.
constexpr const char* kReadFields[] = {
    "Name",
    "Description",
    "ReleaseDate",
    "Genres",
    "Ratings",
    "Version",
    "Developers",
    "Publishers",
    "GameExecutables",
    "ExtendedProperties",
    "WindowsSystemPerformanceRating",
};

bool IsReadField(const std::string& name) {
  for (const char* field : kReadFields) {
    if (name == field) return true;
  }
  return false;
}

void ReadExtras(IXMLDOMNode* definition, std::vector<GdfExtra>* extras) {
  for (const Node& element : Elements(definition)) {
    const std::string name = NameOf(element.get());
    if (!IsReadField(name)) extras->push_back({name, Described(element.get())});
  }
  const Node extended = Child(definition, "ExtendedProperties");
  for (const Node& element : Elements(extended.get())) {
    const std::string name = NameOf(element.get());
    // GameTasks is left to ReadTasks.
    if (name != "GameTasks") {
      extras->push_back({"ExtendedProperties/" + name, Described(element.get())});
    }
  }
}

void ReadVersion(IXMLDOMNode* definition, GdfMetadata* metadata) {
  const Node version = Child(definition, "Version");
  // A missing Version makes version null, and Child then finds nothing. Both forms are read, so a
  // GDF holding both fills both fields.
  if (const Node number = Child(version.get(), "VersionNumber")) {
    metadata->version = AttributeOr(number.get(), W("versionNumber"));
  }
  if (const Node file = Child(version.get(), "VersionFile")) {
    metadata->versionFile = AttributeOr(file.get(), W("path"));
  }
}

void ReadDefinition(IXMLDOMNode* definition, GdfMetadata* metadata) {
  metadata->hasGameId = AttributeOf(definition, W("gameID"), &metadata->gameId);
  if (const Node name = Child(definition, "Name")) metadata->name = TextOf(name.get());
  // Judged by the trimmed text, so a Name of white space alone counts as no name.
  metadata->hasName = !metadata->name.empty();
  if (const Node text = Child(definition, "Description")) {
    metadata->description = TextOf(text.get());
  }
  if (const Node date = Child(definition, "ReleaseDate")) {
    metadata->releaseDate = TextOf(date.get());
  }
  // The temporary handle from Child lives until the end of the full expression, so the pointer
  // stays valid throughout the call; the same holds for the three lines below.
  metadata->genres = ChildTexts(Child(definition, "Genres").get(), "Genre");
  metadata->developers = Links(Child(definition, "Developers").get(), "Developer");
  metadata->publishers = Links(Child(definition, "Publishers").get(), "Publisher");
  metadata->ratings = Ratings(Child(definition, "Ratings").get());
  ReadVersion(definition, metadata);
  if (const Node rating = Child(definition, "WindowsSystemPerformanceRating")) {
    metadata->hasPerformance = true;
    metadata->minimumRating = AttributeOr(rating.get(), W("minimum"));
    metadata->recommendedRating = AttributeOr(rating.get(), W("recommended"));
  }
  for (const Node& element : Elements(Child(definition, "GameExecutables").get())) {
    if (NameOf(element.get()) == "GameExecutable") {
      metadata->executables.push_back(AttributeOr(element.get(), W("path")));
    }
  }
  const Node extended = Child(definition, "ExtendedProperties");
  ReadTasks(Child(extended.get(), "GameTasks").get(), &metadata->tasks);
  ReadExtras(definition, &metadata->extras);
}

}  // namespace

bool ReadGdfMetadata(const std::string& bytes, GdfMetadata* metadata) {
  *metadata = GdfMetadata();
  // Declared before the nodes so that it is destroyed after them.
  DomSession session;
  const Node document(session.Load(bytes));
  if (!document) return false;
  // The root element, whatever its name (gdfpack check has refused a GDF
  // whose root is not GameDefinitionFile before reading it here).
  Node root;
  // A well-formed document has a single root element; Elements skips the comments and the XML
  // declaration around it.
  for (Node& element : Elements(document.get())) root = std::move(element);
  // A root without a GameDefinition still counts as read: hasDefinition stays false and the
  // function returns true.
  if (const Node definition = Child(root.get(), "GameDefinition")) {
    metadata->hasDefinition = true;
    ReadDefinition(definition.get(), metadata);
  }
  return true;
}

}  // namespace gdfpack
