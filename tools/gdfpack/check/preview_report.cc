/*
 * Puts the simulated runs into words, for the console and as problems for the report. RunFailure
 * is the centre: it reduces a preview to one cause, or to an empty text for a good run, and
 * FailedRuns groups editions by comparing those texts. A separate check compares the shortcuts a
 * run left with those the task walk expected, matching them by case-folded paths below the game's
 * folder. Nothing here runs the tool; it all works from finished previews.
 */
#include "tools/gdfpack/check/preview_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <unordered_set>
#include <utility>

#include "platform/win32.h"
#include "standin/base/unicode.h"

namespace gdfpack {

namespace {

// The shortcuts a run left, each as its path below the game's task folder
// (PlayTasks\0\Play.lnk), letter case folded as Windows compares names.
std::unordered_set<std::u16string> MadeBelowTheGame(const EditionPreview& preview) {
  std::unordered_set<std::u16string> made;
  const std::u16string marker = u"\\GameExplorer\\";
  for (const standin::ShortcutFile& shortcut : preview.shortcuts) {
    const std::size_t root = shortcut.path.find(marker);
    if (root == std::u16string::npos) continue;
    // Skips one more folder after the marker, the game's own, so that
    // ...\GameExplorer\<game>\PlayTasks\0\Play.lnk becomes PlayTasks\0\Play.lnk. Paths without
    // that shape are left out.
    const std::size_t below = shortcut.path.find(u'\\', root + marker.size());
    if (below == std::u16string::npos) continue;
    // Stored folded, so a lookup must fold its path too, as UnsavedShortcuts does.
    made.insert(standin::FoldCase(shortcut.path.substr(below + 1)));
  }
  return made;
}

void PrintLog(const std::string& log) {
  std::cout << "  the tool's log (-log):\n";
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    // Blank lines of the log are dropped to keep the indented block compact.
    if (!line.empty()) std::cout << "    " << line << "\n";
  }
}

// Why the Games Explorer registered nothing, from its verdict.
std::string NotRegistered(const EditionPreview& preview, const std::string& status) {
  // Two verdicts have a cause the GDF's author can mend and get their own advice; the others are
  // shown as a code.
  switch (static_cast<HRESULT>(preview.explorerVerdict)) {
    case CO_E_CLASSSTRING:
      return "the game is not registered (" + status +
             "): the Games Explorer refuses its gameID, which must be a GUID in braces, "
             "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, with nothing before or after it";
    case E_NOINTERFACE:
      return "the game is not registered (" + status +
             "): the Games Explorer finds no GameDefinition element as the first child of "
             "GameDefinitionFile (a comment or another element before it hides it); put "
             "GameDefinition first";
    // The Games Explorer refused nothing here, so only the tool's log can explain the missing
    // registration.
    case S_OK:
      return "the game is not registered (" + status +
             "); the tool's log says why (gdfpack check --verbose)";
    default: {
      char code[16];
      // "0x" and eight digits take 11 bytes with the terminator, so the buffer of 16 is large
      // enough.
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(preview.explorerVerdict));
      return "the game is not registered (" + status + "): the Games Explorer refuses it (" + code +
             "); the tool's log says more (gdfpack check --verbose)";
    }
  }
}

}  // namespace

void PrintPreview(const EditionPreview& preview, bool verbose) {
  std::cout << standin::EditionName(preview.edition) << ": "
            << MechanismText(preview.mechanism, preview.scope) << "; ";
  // The exit status is negative when a signal ended the run, and the signal number has a meaning
  // only then.
  if (preview.exitStatus >= 0) {
    std::cout << "exit status " << preview.exitStatus << "\n";
  } else {
    std::cout << "killed by signal " << preview.signal << "\n";
  }
  if (verbose) PrintLog(preview.log);
  for (const std::string& box : preview.messageBoxes) {
    std::cout << "  message box  " << box << "\n";
  }
  if (preview.explorerTasksShown) {
    std::cout << standin::DescribeExplorerTasks(preview.explorerTasks, 2);
  }
  if (preview.shortcuts.empty()) std::cout << "  (no shortcuts)\n";
  for (const standin::ShortcutFile& shortcut : preview.shortcuts) {
    std::cout << "  " << standin::Utf16ToUtf8(shortcut.path) << "\n"
              << standin::DescribeShortcutFile(shortcut);
  }
}

// The order of the tests matters: a killed run or a full disk can also leave the game
// unregistered, and must be named before the GDF is blamed. A nonzero exit status comes last, for
// a game that did get an entry.
std::string RunFailure(const EditionPreview& preview) {
  if (preview.exitStatus < 0) {
    // strsignal may return null for a number it does not know, hence the fallback below.
    const char* name = strsignal(preview.signal);
    return "its run was killed by signal " + std::to_string(preview.signal) + " (" +
           (name ? name : "unknown") +
           "): not the GDF's doing, but the preview is incomplete; check again";
  }
  if (preview.diskFull) {
    return "its run failed with no space left on the disk of the temporary folder (TMPDIR): "
           "not the GDF's doing; free some space, or set TMPDIR to another disk, and check "
           "again";
  }
  const std::string status = "exit status " + std::to_string(preview.exitStatus);
  // Comes before the exit status test, so a run that registered nothing is a failure even with
  // exit status 0.
  if (preview.mechanism == Mechanism::kNothing) return NotRegistered(preview, status);
  if (preview.exitStatus != 0) {
    return "the game is registered, but the tool exits with " + status +
           ", which an installer takes for a failure; the tool's log says why (gdfpack check "
           "--verbose)";
  }
  return "";
}

std::vector<GdfProblem> FailedRuns(const std::vector<EditionPreview>& previews) {
  // A list rather than a map, so causes stay in the order in which the previews first show them.
  std::vector<std::pair<std::string, std::string>> failures;  // cause, editions
  for (const EditionPreview& preview : previews) {
    const std::string cause = RunFailure(preview);
    if (cause.empty()) continue;
    // Causes are compared as whole texts. Since they include the exit status, two editions that
    // fail with statuses 1 and 2 give two problems.
    auto same = std::find_if(failures.begin(), failures.end(),
                             [&cause](const auto& failure) { return failure.first == cause; });
    const std::string name = standin::EditionName(preview.edition);
    if (same == failures.end()) {
      failures.push_back({cause, name});
    } else {
      same->second += ", " + name;
    }
  }
  std::vector<GdfProblem> problems;
  for (const auto& [cause, editions] : failures)
    problems.push_back({"on " + editions + ":", cause});
  return problems;
}

// The expected paths must start at the task folder, the form MadeBelowTheGame gives, or every
// shortcut would seem unsaved.
std::vector<GdfProblem> UnsavedShortcuts(const EditionPreview& own,
                                         const std::vector<ExpectedShortcut>& expected) {
  std::vector<GdfProblem> problems;
  const std::unordered_set<std::u16string> made = MadeBelowTheGame(own);
  for (const ExpectedShortcut& shortcut : expected) {
    if (made.count(standin::FoldCase(shortcut.path)) != 0) continue;
    std::string why =
        std::string("saving it failed when the tool ran on ") + standin::EditionName(own.edition);
    // Adds the four characters of ".lnk": a name of 251 gives 255 and still fits, while 252 gives
    // 256 and gets the advice to shorten it.
    const std::size_t fileName = shortcut.name.size() + 4;
    if (fileName > 255) {
      why += " (its file name would have " + std::to_string(fileName) +
             " characters, more than a file name may have); shorten the name";
    }
    problems.push_back({shortcut.task, "gets no shortcut: " + why});
  }
  return problems;
}

std::string ProblemsHeading(const std::vector<EditionPreview>& previews) {
  std::string editions;
  for (const EditionPreview& preview : previews) {
    // An edition is listed only for these two mechanisms; one with kExplorer2 or kNothing is left
    // out. If no edition qualifies, the heading says so instead of ending in an empty list.
    if (preview.mechanism == Mechanism::kUpgradeEntry ||
        preview.mechanism == Mechanism::kExplorer) {
      editions += std::string(editions.empty() ? "" : ", ") + standin::EditionName(preview.edition);
    }
  }
  return "Problems (a task's problem holds where the tool makes the task shortcuts itself: " +
         (editions.empty() ? std::string("on none of these editions") : editions) + "):";
}

}  // namespace gdfpack
