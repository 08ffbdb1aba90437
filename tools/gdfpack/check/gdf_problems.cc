/*
 * Finds what the tool would drop, cut, misfile or overwrite among a GDF's game tasks, and which
 * shortcuts it should leave behind. FindGdfProblems loads the GDF from its module with the tool's
 * own loader and lets WalkGameTasks drive a ProblemWalk, so the findings follow the tool's own
 * reading. Start looks at how a group begins and Visit at one node at a time; both add to the
 * problems of the shared GdfWalk. Shortcuts gather in a map, where a later one can replace an
 * earlier one, and reach the GdfWalk only through Finish, which must come after the walk.
 */
#include "tools/gdfpack/check/gdf_problems.h"

#include <map>
#include <string>

#include "common/case_fold.h"
#include "common/path_buffer.h"
#include "gdf/gdf_attribute.h"
#include "gdf/gdf_document.h"
#include "tasks/task_shortcut_store.h"
#include "tools/gdfpack/base/wide_text.h"

namespace gdfpack {

namespace {

// The buffer sizes count the terminating null, so the longest text is one less.
constexpr std::size_t kLongestValue = kAttributeTextSize - 1;  // 255
constexpr std::size_t kLongestPath = kPathBufferSize - 1;      // 259

// The folders the tool knows, as the known-folder table names them.
std::string KnownFolderNames() {
  std::string names;
  for (const KnownFolder& folder : KnownFolders()) {
    names += std::string(names.empty() ? "" : ", ") + folder.name;
  }
  return names;
}

// A name or index as a label shows it: at most the 255 characters the tool
// keeps, then "..." (a name of megabytes is not echoed whole).
std::string Shown(const WideText& text) {
  if (text.size() <= kLongestValue) return Utf8(text);
  return Utf8(text.substr(0, kLongestValue)) + "...";
}

bool IsElement(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  // A node whose type cannot be read counts as no element and is passed over.
  return SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT;
}

WideText NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  WideText text;
  if (SUCCEEDED(node->get_nodeName(&name)) && name) text.assign(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

// The whole value of an attribute, uncut, as the tool's attribute reader
// reads it before its cut.  False when absent.
bool WholeAttribute(IXMLDOMNode* node, const WCHAR* attributeName, WideText* value) {
  auto keep = [](const WCHAR* text, void* whole) { static_cast<WideText*>(whole)->assign(text); };
  return UseAttributeValue(node, attributeName, keep, value) == S_OK;
}

// A problem when the tool's cut to 255 characters changes the attribute.
void ReportCut(IXMLDOMNode* node, const WCHAR* attributeName, const std::string& task,
               const std::string& element, std::vector<GdfProblem>* problems) {
  WideText whole;
  // An absent attribute gives no problem. A value of exactly 255 characters passes; one of 256 is
  // reported.
  if (WholeAttribute(node, attributeName, &whole) && whole.size() > kLongestValue) {
    problems->push_back({task, element + " attribute " + Utf8(attributeName) + " has " +
                                   std::to_string(whole.size()) +
                                   " characters and is cut to its first 255; shorten it"});
  }
}

// The child element `name` of `node`, or null.
IXMLDOMNode* Child(IXMLDOMNode* node, const WCHAR* name) {
  // Stays null when the selection finds nothing. A node that is returned belongs to the caller,
  // who must release it.
  IXMLDOMNode* selected = nullptr;
  SelectGdfNode(node, name, &selected);
  return selected;
}

// Judges each task the walk hands over and remembers the shortcut it would make. Both pointers are
// borrowed, so the install directory and the GdfWalk must outlive this object.
class ProblemWalk : public GameTaskVisitor {
 public:
  ProblemWalk(const WCHAR* installDirectory, GdfWalk* walk)
      : installDirectory_(installDirectory), walk_(walk) {}

  void Start(IXMLDOMNode* parent, IXMLDOMNode* first, bool isSupport) override {
    // A Play without its Primary gets this one problem; its children are not listed one by one.
    if (!isSupport && !first) {
      Report("Play",
             "has no Primary element: the tool makes no play task at all, and on Windows 7 the "
             "game takes the IGameExplorer route instead of IGameExplorer2; add "
             "<Primary><FileTask path=\"...\"/></Primary> as Play's first child");
      return;
    }
    if (isSupport) {
      Skipped(parent, W("Task"), "Support before its first Task",
              "the tool reads Support from its first Task element on; move it after that "
              "Task or make it a Task");
    } else {
      Skipped(parent, W("Primary"), "Play before Primary",
              "the tool reads Play from its Primary element on; move it after Primary");
    }
  }

  // The result is S_OK on every path, so a problem with one task gives the walk no failure to stop
  // on.
  HRESULT Visit(IXMLDOMNode* node, bool isPrimary, bool isSupport) override {
    // A comment or other node has no file or URL task: it yields nothing,
    // and nothing of the author's is lost.
    if (!IsElement(node)) return S_OK;
    TaskReading task = {};
    // The checks below compare this reading by the tool with the whole attribute values, which are
    // read separately.
    ReadTask(installDirectory_, node, isPrimary, &task);
    const std::string group = isSupport ? "support" : "play";
    std::string label = "the primary play task";
    // The primary task keeps its fixed label, and its name and index are not checked.
    if (!isPrimary) {
      label = TaskLabel(node, group);
      ReportCut(node, W("name"), label, "its", &walk_->problems);
      ReportCut(node, W("index"), label, "its", &walk_->problems);
      ReportIndex(task, isSupport, label);
    }
    // A task that gets no shortcut stops at the first check that says so, so it is reported once
    // for that and never reaches Expect.
    if (!ReportTaskElement(node, task, label)) return S_OK;
    if (!task.makesShortcut) return S_OK;
    if (!ReportShortcutName(task, label)) return S_OK;
    Expect(task, isSupport, group, label);
    return S_OK;
  }

  void Finish() {
    // The map sorts its keys as strings: play comes before support, and index 10 before index 2.
    for (const auto& [key, shortcut] : shortcuts_) walk_->expected.push_back(shortcut);
  }

 private:
  void Report(const std::string& task, const std::string& what) {
    walk_->problems.push_back({task, what});
  }

  // A task other than the primary one as the problem list names it.
  static std::string TaskLabel(IXMLDOMNode* node, const std::string& group) {
    // An absent attribute leaves its text empty, so a task with neither is shown with empty quotes
    // for both.
    WideText wholeName;
    WholeAttribute(node, W("name"), &wholeName);
    WideText wholeIndex;
    WholeAttribute(node, W("index"), &wholeIndex);
    return group + " task \"" + Shown(wholeName) + "\" (index \"" + Shown(wholeIndex) + "\")";
  }

  // The task's FileTask or URLTask: what the tool cuts of it, and a task
  // that gets no shortcut for want of one or for an unknown base folder
  // (false then).
  bool ReportTaskElement(IXMLDOMNode* node, const TaskReading& task, const std::string& label) {
    // The Child call is reached only for a file task, and the reference it returns is released
    // below, ahead of the early return.
    if (IXMLDOMNode* fileTask = task.isFileTask ? Child(node, W("FileTask")) : nullptr) {
      ReportCut(fileTask, W("path"), label, "FileTask", &walk_->problems);
      ReportCut(fileTask, W("arguments"), label, "FileTask", &walk_->problems);
      // Both values are copied in full because the problems below quote them after the node has
      // been released.
      WideText path;
      WholeAttribute(fileTask, W("path"), &path);
      WideText base;
      WholeAttribute(fileTask, W("baseKnownFolderID"), &base);
      fileTask->Release();
      if (task.baseFolderUnknown) {
        Report(label, "gets no shortcut: its baseKnownFolderID " + Utf8(base) +
                          " is not a folder the tool knows (it knows " + KnownFolderNames() +
                          "); use one of those, or no baseKnownFolderID for a path in the "
                          "game's folder");
        return false;
      }
      // Only a task that makes a shortcut has a target worth comparing with its path.
      if (task.makesShortcut) ReportCutTarget(task, path, label);
    } else if (IXMLDOMNode* urlTask = task.isUrlTask ? Child(node, W("URLTask")) : nullptr) {
      ReportCut(urlTask, W("Link"), label, "URLTask", &walk_->problems);
      urlTask->Release();
    } else if (!task.isFileTask && !task.isUrlTask) {
      Report(label, "gets no shortcut: it has neither a FileTask nor a URLTask; add one");
      return false;
    }
    return true;
  }

  // A name the store refuses as a shortcut's file name (false then).
  bool ReportShortcutName(const TaskReading& task, const std::string& label) {
    if (IsTaskShortcutName(task.name)) return true;
    const WideText name = task.name;
    // A refusal not explained by a separator is put down to a colon, so a further ground in
    // IsTaskShortcutName would need a branch of its own here.
    if (name.find_first_of(W("\\/")) != WideText::npos) {
      Report(label,
             "gets no shortcut: its name holds a path separator (\\ or /), and the name "
             "becomes the shortcut's file name; rename it without them");
    } else {
      Report(label,
             "gets no shortcut: its name holds a colon, which Windows reserves in file names "
             "(on NTFS it names a stream of another file, where no one would see the "
             "shortcut), and the name becomes the shortcut's file name; rename it without one");
    }
    return false;
  }

  // An index the tool does not take as written: absent or empty, not a
  // plain decimal number, or beyond the range it holds.
  void ReportIndex(const TaskReading& task, bool isSupport, const std::string& label) {
    const WideText text = task.indexText;
    const std::string folder =
        std::string(isSupport ? "SupportTasks\\" : "PlayTasks\\") + std::to_string(task.index);
    if (text.empty()) {
      // The number is written back and compared with the text. If 7 was read, only "7" passes;
      // "007" or "+7" is reported with the folder it really lands in.
      Report(label, "has no index (or an empty one): the tool files it under " + folder +
                        "; give it a whole number");
    } else if (Wide(std::to_string(task.index)) != text) {
      Report(label, "has the index \"" + Utf8(text) +
                        "\", which is not a plain decimal number in the range the tool holds "
                        "(-2147483648 to 2147483647): the tool reads it as " +
                        std::to_string(task.index) + " and files it under " + folder +
                        "; write the number plainly");
    }
  }

  // A target the tool cut at its path buffer's end: the part of the path
  // it lost.
  void ReportCutTarget(const TaskReading& task, const WideText& path, const std::string& label) {
    const WideText target = task.target;
    // A target shorter than the full 259 characters was not cut by the buffer.
    if (target.size() < kLongestPath) return;
    // Searches for the longest start of path that target ends with. If path is Bin\game.exe and
    // target ends in Bin\ga, kept comes down to 6, and me.exe is the part that was lost.
    std::size_t kept = std::min(path.size(), target.size());
    while (kept > 0 && target.compare(target.size() - kept, kept, path, 0, kept) != 0) --kept;
    // The whole path is at the end of the target, so a target that just fills the buffer is no
    // problem.
    if (kept == path.size()) return;
    Report(label, "gets a target cut at " + std::to_string(kLongestPath) +
                      " characters, the tool's path buffer: \"" + Utf8(target) + "\" (\"" +
                      Utf8(path.substr(kept)) +
                      "\" of its path is lost); shorten the path, or install into a shorter "
                      "folder");
  }

  // Records the shortcut under its group, index and name. When an earlier task holds the same key,
  // the problem goes to that earlier task, and the later one takes its place, so a third would be
  // reported against the second.
  void Expect(const TaskReading& task, bool isSupport, const std::string& group,
              const std::string& label) {
    const WideText name = task.name;
    WCHAR subpath[kPathBufferSize * 2];
    TaskShortcutSubpath(task.name, task.index, isSupport, subpath, kPathBufferSize * 2);
    WideText folded;
    // Names that differ only in case share a key, because Windows file names ignore case by
    // default.
    for (WCHAR unit : name) folded += static_cast<WCHAR>(FoldCaseUnit(unit));
    const std::string indexDigits = std::to_string(task.index);
    // ReportShortcutName has already turned away names with a backslash, so the separators in the
    // key cannot be mistaken for part of a name.
    const std::string key = group + "\\" + indexDigits + "\\" + Utf8(folded);
    auto earlier = shortcuts_.find(key);
    if (earlier != shortcuts_.end()) {
      Report(earlier->second.task, "is replaced by the " + label + ": both make the shortcut " +
                                       group + " index " + indexDigits + " named \"" + Utf8(name) +
                                       "\"; give one of them another index or name");
      earlier->second = {subpath, name, label};
    } else {
      shortcuts_[key] = {subpath, name, label};
    }
  }

  // The element children of `parent` before the first one named `name`:
  // the walk never visits them.
  void Skipped(IXMLDOMNode* parent, const WideText& name, const std::string& where,
               const std::string& fix) {
    // Walks the children by hand and stops at the first match. When there is no match, every
    // element child is reported.
    IXMLDOMNode* child = nullptr;
    parent->get_firstChild(&child);
    while (child) {
      if (IsElement(child)) {
        if (NameOf(child) == name) {
          // This return leaves the loop early, so the reference held on the match is given back
          // here.
          child->Release();
          return;
        }
        WideText taskName;
        std::string label = Utf8(NameOf(child));
        label.insert(0, 1, '<');
        label += '>';
        // The name is added only when the attribute exists, so an element without one is shown by
        // its tag alone.
        if (WholeAttribute(child, W("name"), &taskName)) label += " \"" + Shown(taskName) + "\"";
        Report(label + " in " + where, "is never read: " + fix);
      }
      // The next sibling has to be asked for while child is still held.
      IXMLDOMNode* next = nullptr;
      child->get_nextSibling(&next);
      child->Release();
      child = next;
    }
  }

  const WCHAR* installDirectory_;
  GdfWalk* walk_;
  std::map<std::string, ExpectedShortcut> shortcuts_;  // group\index\NAME to the shortcut
};

}  // namespace

bool FindGdfProblems(const WCHAR* modulePath, const WCHAR* installDirectory, GdfWalk* walk,
                     std::string* error) {
  // Kept for the whole function, since the walk below works on the rootNode it holds.
  GdfDocumentScope scope(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  if (FAILED(LoadGdfDocument(&scope.rootNode, modulePath))) {
    *error = "the tool cannot load this GDF from its module";
    return false;
  }
  ProblemWalk problems(installDirectory, walk);
  // Sets shape, which is tested below, and fills the problem list through the visitor.
  WalkGameTasks(scope.rootNode, &problems, &walk->shape);
  // Only now is it settled which shortcuts survive, as any later task could have replaced an
  // earlier one.
  problems.Finish();
  // Not a failure of the check: the GDF was loaded, so this joins the list as a problem and the
  // function still returns true.
  if (walk->shape == GameTasksShape::kNoPlay) {
    walk->problems.push_back(
        {"GameTasks",
         "has no Play element: the tool makes no task at all, support tasks included, and "
         "shows a message box that waits for a click (a silent installation stops there); add "
         "a Play element with a Primary task, or leave GameTasks out altogether when the "
         "installer makes the shortcuts itself"});
  }
  return true;
}

}  // namespace gdfpack
