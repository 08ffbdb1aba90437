#include "tools/gdfpack/gdf_problems.h"

#include <map>
#include <string>

#include "common/case_fold.h"
#include "common/decimal.h"
#include "gdf/gdf_attribute.h"
#include "gdf/gdf_document.h"
#include "standin/base/unicode.h"
#include "tasks/task_reader.h"

namespace gdfpack {

namespace {

#define GAME_TASKS_PATH W("//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks")

constexpr std::size_t kLongestValue = kAttributeTextSize - 1;  // 255

const char kKnownFolders[] =
    "Program Files, Common Files, Desktop, Documents, Public Desktop, Public Documents, "
    "System, Windows";

std::string Utf8(const std::u16string& text) { return standin::Utf16ToUtf8(text); }

// Releases a node when the holder goes.
struct Node {
  IXMLDOMNode* node = nullptr;
  Node() = default;
  explicit Node(IXMLDOMNode* held) : node(held) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (node) node->Release();
  }
};

bool IsElement(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  return SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT;
}

std::u16string NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  std::u16string text;
  if (SUCCEEDED(node->get_nodeName(&name)) && name) text.assign(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

// The whole value of an attribute, uncut.  False when absent.
bool WholeAttribute(IXMLDOMNode* node, const WCHAR* attributeName, std::u16string* value) {
  bool found = false;
  BSTR name = SysAllocString(attributeName);
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (name && SUCCEEDED(node->get_attributes(&attributes)) && attributes) {
    IXMLDOMNode* attribute = nullptr;
    if (SUCCEEDED(attributes->getNamedItem(name, &attribute)) && attribute) {
      VARIANT text;
      VariantInit(&text);
      if (SUCCEEDED(attribute->get_nodeValue(&text)) && V_VT(&text) == VT_BSTR) {
        found = true;
        if (V_BSTR(&text)) value->assign(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
      }
      VariantClear(&text);
      attribute->Release();
    }
    attributes->Release();
  }
  SysFreeString(name);
  return found;
}

// The attribute as the tool reads it (cut to 255 characters), and a
// problem when the cut changes it.
std::u16string ReadAsTheTool(IXMLDOMNode* node, const WCHAR* attributeName, const std::string& task,
                             const std::string& element, std::vector<GdfProblem>* problems) {
  WCHAR text[kAttributeTextSize] = {};
  ReadAttributeText(node, attributeName, text);
  std::u16string whole;
  if (WholeAttribute(node, attributeName, &whole) && whole.size() > kLongestValue) {
    problems->push_back({task, element + " attribute " + Utf8(attributeName) + " has " +
                                   std::to_string(whole.size()) +
                                   " characters and is cut to its first 255; shorten it"});
  }
  return text;
}

class Walk {
 public:
  explicit Walk(std::vector<GdfProblem>* problems) : problems_(problems) {}

  // One task node as the task reader takes it.
  void Task(IXMLDOMNode* node, bool primary, bool support) {
    // A comment or other node has no file or URL task: it yields nothing,
    // and nothing of the author's is lost.
    if (!IsElement(node)) return;
    const std::string group = support ? "support" : "play";
    std::u16string name = u"Play";
    std::u16string indexText = u"0";
    std::string label = "the primary play task";
    if (!primary) {
      std::u16string wholeName;
      WholeAttribute(node, W("name"), &wholeName);
      std::u16string wholeIndex;
      WholeAttribute(node, W("index"), &wholeIndex);
      label = group + " task \"" + Utf8(wholeName) + "\" (index \"" + Utf8(wholeIndex) + "\")";
      name = ReadAsTheTool(node, W("name"), label, "its", problems_);
      indexText = ReadAsTheTool(node, W("index"), label, "its", problems_);
    }
    const std::int32_t index = DecimalTextToInt(indexText.c_str());

    IXMLDOMNode* selected = nullptr;
    SelectGdfNode(node, W("FileTask"), &selected);
    Node fileTask(selected);
    selected = nullptr;
    bool makesShortcut = true;
    if (fileTask.node) {
      ReadAsTheTool(fileTask.node, W("path"), label, "FileTask", problems_);
      ReadAsTheTool(fileTask.node, W("arguments"), label, "FileTask", problems_);
      std::u16string base;
      if (WholeAttribute(fileTask.node, W("baseKnownFolderID"), &base)) {
        WCHAR text[kAttributeTextSize] = {};
        ReadAttributeText(fileTask.node, W("baseKnownFolderID"), text);
        int csidl = 0;
        if (KnownFolderToCsidl(text, &csidl) != S_OK) {
          problems_->push_back(
              {label, "gets no shortcut: its baseKnownFolderID " + Utf8(base) +
                          " is not a folder the tool knows (it knows " + kKnownFolders +
                          "); use one of those, or no baseKnownFolderID for a path in the "
                          "game's folder"});
          makesShortcut = false;
        }
      }
    } else {
      SelectGdfNode(node, W("URLTask"), &selected);
      Node urlTask(selected);
      if (urlTask.node) {
        ReadAsTheTool(urlTask.node, W("Link"), label, "URLTask", problems_);
      } else {
        problems_->push_back(
            {label, "gets no shortcut: it has neither a FileTask nor a URLTask; add one"});
        makesShortcut = false;
      }
    }
    if (!makesShortcut) return;

    for (char16_t unit : name) {
      if (unit == u'\\' || unit == u'/') {
        problems_->push_back({label,
                              "gets no shortcut: its name holds a path separator (\\ or /), "
                              "and the name becomes the shortcut's file name; rename it "
                              "without them"});
        return;
      }
    }
    const std::string indexDigits = std::to_string(index);
    std::u16string folded;
    for (char16_t unit : name) folded += static_cast<char16_t>(FoldCaseUnit(unit));
    const std::string key = group + "\\" + indexDigits + "\\" + Utf8(folded);
    auto earlier = shortcuts_.find(key);
    const std::u16string path = (support ? u"SupportTasks\\" : u"PlayTasks\\") +
                                standin::Utf8ToUtf16(indexDigits) + u"\\" + name + u".lnk";
    if (earlier != shortcuts_.end()) {
      problems_->push_back(
          {earlier->second.task, "is replaced by the " + label + ": both make the shortcut " +
                                     group + " index " + indexDigits + " named \"" + Utf8(name) +
                                     "\"; give one of them another index or name"});
      earlier->second = {path, name, label};
    } else {
      shortcuts_[key] = {path, name, label};
    }
  }

  // The nodes from `first` on, as the walk hands them on.  Takes `first`.
  void Tasks(IXMLDOMNode* first, bool support) {
    IXMLDOMNode* node = first;
    while (node) {
      Task(node, false, support);
      IXMLDOMNode* next = nullptr;
      node->get_nextSibling(&next);
      node->Release();
      node = next;
    }
  }

  void Expected(std::vector<ExpectedShortcut>* expected) const {
    for (const auto& [key, shortcut] : shortcuts_) expected->push_back(shortcut);
  }

  // The element children of `parent` before the first one named `name`:
  // the walk never visits them.
  void Skipped(IXMLDOMNode* parent, const std::u16string& name, const std::string& where,
               const std::string& fix) {
    IXMLDOMNode* child = nullptr;
    parent->get_firstChild(&child);
    while (child) {
      if (IsElement(child)) {
        if (NameOf(child) == name) {
          child->Release();
          return;
        }
        std::u16string taskName;
        std::string label = "<" + Utf8(NameOf(child)) + ">";
        if (WholeAttribute(child, W("name"), &taskName)) label += " \"" + Utf8(taskName) + "\"";
        problems_->push_back({label + " in " + where, "is never read: " + fix});
      }
      IXMLDOMNode* next = nullptr;
      child->get_nextSibling(&next);
      child->Release();
      child = next;
    }
  }

 private:
  std::vector<GdfProblem>* problems_;
  std::map<std::string, ExpectedShortcut> shortcuts_;  // group\index\NAME to the shortcut
};

}  // namespace

bool FindGdfProblems(const WCHAR* modulePath, std::vector<GdfProblem>* problems,
                     std::vector<ExpectedShortcut>* expected, std::string* error) {
  GdfDocumentScope scope(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  if (FAILED(LoadGdfDocument(&scope.rootNode, modulePath))) {
    *error = "the tool cannot load this GDF from its module";
    return false;
  }
  Walk walk(problems);

  IXMLDOMNode* selected = nullptr;
  SelectGdfNode(scope.rootNode, GAME_TASKS_PATH W("/Play"), &selected);
  Node play(selected);
  selected = nullptr;
  if (!play.node) {
    problems->push_back(
        {"GameTasks",
         "has no Play element: the tool makes no task at all, support tasks included, and "
         "shows a message box that waits for a click (a silent installation stops there); add "
         "ExtendedProperties/GameTasks/Play with a Primary task"});
    return true;
  }
  SelectGdfNode(play.node, W("Primary"), &selected);
  Node primary(selected);
  selected = nullptr;
  if (!primary.node) {
    problems->push_back(
        {"Play",
         "has no Primary element: the tool makes no play task at all, and on Windows 7 the "
         "game takes the IGameExplorer route instead of IGameExplorer2; add "
         "<Primary><FileTask path=\"...\"/></Primary> as Play's first child"});
  } else {
    walk.Skipped(play.node, u"Primary", "Play before Primary",
                 "the tool reads Play from its Primary element on; move it after Primary");
    walk.Task(primary.node, true, false);
    IXMLDOMNode* next = nullptr;
    primary.node->get_nextSibling(&next);
    walk.Tasks(next, false);
  }

  SelectGdfNode(scope.rootNode, GAME_TASKS_PATH W("/Support"), &selected);
  Node support(selected);
  selected = nullptr;
  if (!support.node) {
    walk.Expected(expected);
    return true;
  }
  walk.Skipped(support.node, u"Task", "Support before its first Task",
               "the tool reads Support from its first Task element on; move it after that "
               "Task or make it a Task");
  SelectGdfNode(support.node, W("Task"), &selected);
  walk.Tasks(selected, true);
  walk.Expected(expected);
  return true;
}

}  // namespace gdfpack
