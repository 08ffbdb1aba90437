/*
 * Turns a check's findings into the page's content, as text and lists that need no further lookup.
 * For each language entry it settles which GDF the Games Explorer takes and which the tool's
 * loader takes, then builds one view per previewed edition from that pair. The two indexes can
 * differ, so the tasks the Games Explorer reads and the warnings follow the first, while shortcut
 * names follow the second. An edition's view goes either to a task menu or to an explanation of
 * why nothing appears, and both draw on the same parsed shortcut paths.
 */
#include "tools/gdfpack/check/page_views.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "standin/base/unicode.h"
#include "tools/gdfpack/check/preview_report.h"

namespace gdfpack {

namespace {

// The editions in the page's order: those whose Games folder shows the
// game first.
constexpr standin::Edition kPageOrder[] = {standin::Edition::kWin7, standin::Edition::kVista,
                                           standin::Edition::kXp, standin::Edition::kWin10};

// Windows 10 leaves the switch for the return below it, so a value outside the listed editions
// gets that title too.
std::string Title(standin::Edition edition) {
  switch (edition) {
    case standin::Edition::kXp:
      return "Windows XP";
    case standin::Edition::kVista:
      return "Windows Vista";
    case standin::Edition::kWin7:
      return "Windows 7";
    case standin::Edition::kWin10:
      break;
  }
  return "Windows 10 (1803 on) and 11";
}

// One bit per edition, to be tested against the mask a GdfWarning carries in its editions.
unsigned EditionBit(standin::Edition edition) {
  switch (edition) {
    case standin::Edition::kXp:
      return kOnXp;
    case standin::Edition::kVista:
      return kOnVista;
    case standin::Edition::kWin7:
      return kOnWin7;
    case standin::Edition::kWin10:
      break;
  }
  return kOnWin10;
}

// A task shortcut, found by its path below the game's task folder
// (PlayTasks\0\Play.lnk).
struct ShortcutTask {
  bool support = false;
  // The number of the task's folder, kept as a number so that 10 sorts after 2.
  long index = 0;
  std::string name;
  // Target and arguments of the link; stays empty for a file that is no link and for tasks that
  // come from the walk.
  std::string runs;
};

// Splits a path into kind, index and name: PlayTasks\0\Play.lnk gives support false, index 0 and
// name "Play". Returns false, leaving the task untouched, when neither folder name occurs or no
// backslash follows the index.
bool ParseShortcutPath(const std::u16string& path, ShortcutTask* task) {
  for (const std::u16string kind : {u"PlayTasks\\", u"SupportTasks\\"}) {
    // Searching from the end lets a full path of the machine and a path that starts at the task
    // folder parse alike, and skips a folder of the same name higher up.
    const std::size_t at = path.rfind(kind);
    if (at == std::u16string::npos) continue;
    const std::u16string rest = path.substr(at + kind.size());
    const std::size_t slash = rest.find(u'\\');
    if (slash == std::u16string::npos) return false;
    // The first letter is enough to tell the two kinds apart.
    task->support = kind[0] == u'S';
    task->index = std::strtol(standin::Utf16ToUtf8(rest.substr(0, slash)).c_str(), nullptr, 10);
    std::u16string name = rest.substr(slash + 1);
    // A name of just ".lnk" is kept whole, since cutting it would leave nothing to show.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, u".lnk") == 0)
      name.resize(name.size() - 4);
    task->name = standin::Utf16ToUtf8(name);
    return true;
  }
  return false;
}

// Play tasks come before support tasks because false sorts before true, then lower indexes first.
// The sort is stable, so tasks sharing a kind and index keep the order they were found in.
void SortTasks(std::vector<ShortcutTask>* tasks) {
  std::stable_sort(tasks->begin(), tasks->end(), [](const ShortcutTask& a, const ShortcutTask& b) {
    return std::tie(a.support, a.index) < std::tie(b.support, b.index);
  });
}

// The tasks of the shortcuts a run really left, sorted; files outside the two task folders are
// dropped.
std::vector<ShortcutTask> RunShortcuts(const EditionPreview& preview) {
  std::vector<ShortcutTask> tasks;
  for (const standin::ShortcutFile& file : preview.shortcuts) {
    ShortcutTask task;
    if (!ParseShortcutPath(file.path, &task)) continue;
    if (file.isLink) {
      task.runs = standin::Utf16ToUtf8(file.link.target);
      if (file.link.arguments) task.runs += " " + standin::Utf16ToUtf8(*file.link.arguments);
    }
    tasks.push_back(task);
  }
  SortTasks(&tasks);
  return tasks;
}

// The same list made from the walk's expected shortcuts. Only their paths are read here, so the
// tasks have names but no command.
std::vector<ShortcutTask> WalkedShortcuts(const std::vector<ExpectedShortcut>& expected) {
  std::vector<ShortcutTask> tasks;
  for (const ExpectedShortcut& shortcut : expected) {
    ShortcutTask task;
    if (ParseShortcutPath(shortcut.path, &task)) tasks.push_back(task);
  }
  SortTasks(&tasks);
  return tasks;
}

// One player's view: the GDFs each reader takes for them.
struct Player {
  std::uint16_t language = 0;
  // Both are indexes into the request's languages and also the keys of the maps in PreviewExtras.
  std::size_t explorerGdf = 0;  // the Games Explorer's
  std::size_t loaderGdf = 0;    // the tool's
};

// Holds references only, so the findings must outlive it; BuildPage uses it as a temporary within
// one expression.
class PageBuilder {
 public:
  // Every pointer in the findings is dereferenced here, so none may be null, although they default
  // to null.
  explicit PageBuilder(const PageFindings& findings)
      : request_(*findings.request),
        previews_(*findings.previews),
        extras_(*findings.extras),
        findings_(*findings.findings),
        warnings_(*findings.warnings) {}

  PageContent Build() const {
    PageContent content;
    content.file = request_.file;
    content.summary = "What " + request_.file + " gives when " +
                      (request_.perUser ? "quorvane-user installs it for the current user"
                                        : "quorvane installs it") +
                      " from " + request_.folder + ", each edition a fresh simulated machine" +
                      (request_.perUser ? " where a standard user runs it" : "") +
                      "; for each language the module holds, the entry a player of that language "
                      "sees.";
    content.signature = SignatureText();
    for (const GdfProblem& problem : findings_.problems) {
      content.problems.push_back(problem.task + " " + problem.what);
    }
    for (const LanguageEntry& entry : request_.languages) {
      content.languages.push_back(Language(entry));
    }
    return content;
  }

 private:
  // A plain GDF file is answered first, so the signature field counts only when a module was
  // given.
  std::string SignatureText() const {
    if (!request_.moduleGiven) return "Signature: none (a GDF file).";
    switch (request_.signature) {
      case ModuleSignature::kSigned:
        return "Signature: signed: the Games Explorer shows the ratings.";
      case ModuleSignature::kDamaged:
        return "Signature: damaged: the Games Explorer ignores the ratings.";
      case ModuleSignature::kNotSigned:
        break;
    }
    return "Signature: none: the Games Explorer ignores the ratings.";
  }

  // Works from the entry's player language rather than its own: the two differ for the neutral
  // GDF, whose own language 0 is no player's.
  PageLanguage Language(const LanguageEntry& entry) const {
    Player player;
    player.language = entry.player;
    // Falls back to the first GDF when a reader takes none. Index 0 is valid because the entry
    // itself comes from this list, which is therefore not empty.
    player.explorerGdf = ExplorerGdf(request_.languages, entry.player).value_or(0);
    player.loaderGdf = LoaderGdf(request_.languages, entry.player).value_or(0);
    PageLanguage page;
    const LanguageEntry& shown = request_.languages[player.explorerGdf];
    page.heading = "A player whose Windows is in " + LanguageLabel(entry.player) + ": the " +
                   LanguageLabel(shown.language) + " GDF";
    // Points into the request's languages, so the request must outlive the page content. For an
    // unreadable GDF it is left unset.
    if (shown.readable) page.gdf = &shown;
    // The outer loop fixes the order whatever order the previews came in; an edition without a
    // preview adds nothing.
    for (standin::Edition edition : kPageOrder) {
      for (const EditionPreview& preview : previews_) {
        if (preview.edition == edition) page.editions.push_back(EditionView(preview, player));
      }
    }
    return page;
  }

  PageEdition EditionView(const EditionPreview& preview, const Player& player) const {
    PageEdition edition;
    edition.title = Title(preview.edition);
    // A negative exit status marks a run that a signal ended, and only then is the signal number
    // reported.
    edition.outcome =
        MechanismText(preview.mechanism, preview.scope) + "; " +
        (preview.exitStatus >= 0 ? "exit status " + std::to_string(preview.exitStatus)
                                 : "killed by signal " + std::to_string(preview.signal));
    // Both Games Explorer mechanisms count as registered; an upgrade entry or nothing at all does
    // not.
    const bool registered =
        preview.mechanism == Mechanism::kExplorer || preview.mechanism == Mechanism::kExplorer2;
    const LanguageEntry& gdf = request_.languages[player.explorerGdf];
    // Registration belongs to the run, readability to this player's GDF, so on one edition some
    // players may see the game and others not.
    edition.shown = registered && gdf.readable;
    if (edition.shown) {
      // Without a valid signature the Games Explorer ignores the ratings, as SignatureText tells
      // the reader.
      edition.showRating = request_.moduleGiven && request_.signature == ModuleSignature::kSigned;
      Menu(preview, player, &edition);
    } else {
      NothingShown(preview, player, &edition);
    }
    // Filters by the language of the GDF shown, not the player's: a US English player who gets the
    // neutral GDF sees the warnings for language 0.
    edition.warnings = WarningsFor(EditionBit(preview.edition), gdf.language);
    return edition;
  }

  // The runs named their shortcuts from one GDF only, machineGdf. A player whose loader takes that
  // one gets the real shortcuts; for another GDF the walk's result stands in, or an empty list if
  // there was no walk over it.
  std::vector<ShortcutTask> ToolShortcuts(const EditionPreview& preview,
                                          const Player& player) const {
    if (player.loaderGdf == extras_.machineGdf) return RunShortcuts(preview);
    const auto walked = extras_.toolShortcuts.find(player.loaderGdf);
    if (walked == extras_.toolShortcuts.end()) return {};
    return WalkedShortcuts(walked->second);
  }

  // Says which GDF the names come from and, when ToolShortcuts used the walk, that they were not
  // seen in a run. Both methods must test machineGdf alike, or the note would contradict the list.
  std::string NamedFrom(const Player& player) const {
    const std::string gdf = LanguageLabel(request_.languages[player.loaderGdf].language);
    if (player.loaderGdf == extras_.machineGdf) return "named from the " + gdf + " GDF";
    return "named from the " + gdf +
           " GDF, which the tool reads for this player (its task walk over that GDF: the "
           "preview's runs were for a US English user)";
  }

  // Fills the task lists from the Games Explorer's own reading when the preview showed such tasks
  // and this GDF was read; otherwise from the tool's shortcuts. Just one source is used, so a task
  // is not listed twice.
  void Menu(const EditionPreview& preview, const Player& player, PageEdition* edition) const {
    const auto explorer = extras_.explorerTasks.find(player.explorerGdf);
    if (preview.explorerTasksShown && explorer != extras_.explorerTasks.end()) {
      int hidden = 0;
      for (const standin::ExplorerTask& task : explorer->second) {
        // Hidden tasks are counted for the note below but not listed.
        if (task.hidden) {
          ++hidden;
          continue;
        }
        PageTask shown{standin::Utf16ToUtf8(task.name), standin::Utf16ToUtf8(task.target),
                       task.primary};
        if (task.arguments) shown.runs += " " + standin::Utf16ToUtf8(*task.arguments);
        (task.support ? edition->supportTasks : edition->playTasks).push_back(shown);
      }
      edition->menuSource =
          "The tasks Windows 7's Games Explorer reads from the " +
          LanguageLabel(request_.languages[player.explorerGdf].language) + " GDF" +
          (hidden ? " (" + std::to_string(hidden) + " more it does not show: see the warnings)"
                  : "") +
          ".";
      return;
    }
    for (const ShortcutTask& task : ToolShortcuts(preview, player)) {
      // A shortcut carries no primary flag, so it is inferred: the play task with index 0 that is
      // named "Play".
      PageTask item{task.name, task.runs, !task.support && task.index == 0 && task.name == "Play"};
      (task.support ? edition->supportTasks : edition->playTasks).push_back(item);
    }
    edition->menuSource = "The task shortcuts the tool wrote, " + NamedFrom(player) + ".";
  }

  // Gives the reason first, then what the run left on the machine although the player sees none of
  // it.
  void NothingShown(const EditionPreview& preview, const Player& player,
                    PageEdition* edition) const {
    // Used only when nothing was registered, a case in which RunFailure always returns a text.
    const std::string failure = RunFailure(preview);
    if (preview.mechanism == Mechanism::kNothing) {
      edition->nothingShown = "Nothing is shown: " + failure;
    } else if (preview.mechanism == Mechanism::kUpgradeEntry) {
      edition->nothingShown = preview.edition == standin::Edition::kXp
                                  ? "Nothing is shown: Windows XP has no Games folder."
                                  : "Nothing is shown: Windows 10 (1803 on) and 11 have no "
                                    "Games Explorer.";
      edition->leftInstead.push_back(
          std::string(request_.perUser ? "a per-user upgrade entry under HKEY_CURRENT_USER's "
                                       : "an upgrade entry under ") +
          "GamesToFindOnWindowsUpgrade (the Games Explorer of a Windows this one is upgraded to "
          "reads it)");
    } else {
      // A registered game gets here only when this player's GDF is unreadable, since EditionView
      // sends the readable ones to Menu.
      edition->nothingShown = "Nothing is shown: the Games Explorer cannot read the " +
                              LanguageLabel(request_.languages[player.explorerGdf].language) +
                              " GDF.";
    }
    std::vector<std::string> play, support;
    for (const ShortcutTask& task : ToolShortcuts(preview, player)) {
      (task.support ? support : play).push_back(task.name);
    }
    if (!play.empty() || !support.empty()) {
      // Two play tasks and one support task are reported as "3 task shortcuts", with the names
      // grouped by Listed.
      edition->leftInstead.push_back(std::to_string(play.size() + support.size()) +
                                     " task shortcuts, which nothing shows to the player, " +
                                     NamedFrom(player) + ": " + Listed(play, support));
    }
  }

  // Each label is written with the first name of its group, so an empty group leaves no label and
  // no stray "; ". Play and Editor with Manual give "play: Play, Editor; support: Manual".
  static std::string Listed(const std::vector<std::string>& play,
                            const std::vector<std::string>& support) {
    std::string text;
    for (const std::string& name : play) text += (text.empty() ? "play: " : ", ") + name;
    std::string rest;
    for (const std::string& name : support) rest += (rest.empty() ? "support: " : ", ") + name;
    return text + (text.empty() || rest.empty() ? "" : "; ") + rest;
  }

  // Takes a single edition bit and keeps the order of the warnings. A warning without languages
  // holds for every language.
  std::vector<std::string> WarningsFor(unsigned edition, std::uint16_t language) const {
    std::vector<std::string> texts;
    for (const GdfWarning& warning : warnings_) {
      if (!(warning.editions & edition)) continue;
      const auto& languages = warning.languages;
      if (languages.empty() ||
          std::find(languages.begin(), languages.end(), language) != languages.end()) {
        texts.push_back(warning.text);
      }
    }
    return texts;
  }

  const CheckRequest& request_;
  const std::vector<EditionPreview>& previews_;
  const PreviewExtras& extras_;
  const CheckFindings& findings_;
  const std::vector<GdfWarning>& warnings_;
};

}  // namespace

// The builder ends with this expression, which is fine because the content refers to the request
// and not to the builder.
PageContent BuildPage(const PageFindings& findings) { return PageBuilder(findings).Build(); }

}  // namespace gdfpack
