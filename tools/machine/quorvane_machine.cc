// quorvane-machine: creates and shows the simulated Windows machine that the
// native build of Quorvane runs on.
//
//   quorvane-machine init [--edition xp|vista|win7|win10] [--no-games-explorer]
//                         [--standard-user] [--block-games] [--skip-pause] [--wow64]
//                         [--language LOCALE] [--force] [DIR]
//   quorvane-machine show [DIR]
//   quorvane-machine reg export [KEY] [DIR]
//   quorvane-machine path WINPATH [DIR]
// Every command also takes the machine folder as --machine DIR.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/version.h"
#include "platform/win32.h"
#include "standin/base/guid_string.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/files/full_path.h"
#include "standin/files/paths.h"
#include "standin/gameux/explorer_tasks.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/drive_c.h"
#include "standin/machine/machine.h"
#include "standin/machine/machine_folder.h"
#include "standin/machine/user_accounts.h"
#include "standin/process/event_log.h"
#include "standin/registry_store/registry_path.h"
#include "standin/registry_store/registry_store.h"
#include "standin/shell/shortcut_files.h"
#include "tools/images/image_format.h"
#include "tools/languages/locale_names.h"
#include "tools/machine/reg_export.h"

namespace {

// Printed on standard output for a request for help and on standard error when no command is
// given. Option names and defaults are written out by hand, so a new option has to be added both
// here and in Init.
const char kUsage[] =
    "usage: quorvane-machine init [--edition xp|vista|win7|win10] [--no-games-explorer]\n"
    "                             [--standard-user] [--block-games] [--skip-pause] [--wow64]\n"
    "                             [--language LOCALE] [--force] [DIR]\n"
    "       quorvane-machine show [DIR]\n"
    "       quorvane-machine reg export [KEY] [DIR]\n"
    "       quorvane-machine path WINPATH [DIR]\n"
    "       quorvane-machine --version\n"
    "\n"
    "init   creates the simulated Windows machine in DIR, or resets it: drive C laid out\n"
    "       as the edition lays it out, an empty registry, and these settings:\n"
    "         --edition xp|vista|win7|win10\n"
    "                                  xp has no Games Explorer and XP's folders (C:\\Documents\n"
    "                                  and Settings), vista offers IGameExplorer, win7 (the\n"
    "                                  default) IGameExplorer and IGameExplorer2, win10\n"
    "                                  (version 1803 and later, and 11) no Games Explorer\n"
    "         --no-games-explorer      vista or win7 whose Games Explorer was unregistered\n"
    "                                  (regsvr32 /u gameux.dll): none is offered\n"
    "         --standard-user          the process is not elevated\n"
    "         --block-games            parental controls deny every game (VerifyAccess)\n"
    "         --skip-pause             pauses are recorded but not waited for (for tests)\n"
    "         --wow64                  the tool runs as a 32-bit process on 64-bit Windows:\n"
    "                                  the (x86) folders, SysWOW64, HKLM\\Software redirected\n"
    "                                  to HKLM\\Software\\Wow6432Node\n"
    "         --language LOCALE        the language of Windows and of its user, as Windows\n"
    "                                  names it (en-US, the default; de-DE, fr-FR, ...): the\n"
    "                                  resource loader and the Games Explorer choose among\n"
    "                                  a module's languages by it\n"
    "         --force                  make a machine even in a folder that holds other\n"
    "                                  things (its drive_c is replaced); without it, init\n"
    "                                  only creates a machine in a missing or empty folder\n"
    "                                  or resets one that is a machine already\n"
    "       init waits until no program is using the machine.\n"
    "show   prints what the machine holds: Games Explorer registrations (each with the\n"
    "       language of the GDF and the box art its Games Explorer took), upgrade\n"
    "       entries, the game task folders with each shortcut's target, arguments and\n"
    "       working directory, and the message boxes and pauses programs have shown,\n"
    "       below the command line of the run that showed them.\n"
    "reg export [KEY] [DIR]\n"
    "       writes KEY with everything below it (the whole registry without KEY) to\n"
    "       standard output as a .reg file of Windows Registry Editor 5.00, in UTF-8.\n"
    "       KEY is written as in regedit, e.g. HKEY_LOCAL_MACHINE\\Software\\Microsoft;\n"
    "       HKLM, HKCU, HKCR and HKU stand for the roots.\n"
    "path WINPATH [DIR]\n"
    "       prints the host path of a Windows path on the machine (C:\\..., Z:\\...).\n"
    "\n"
    "DIR, the machine folder, may also be given to every command as --machine DIR.  It\n"
    "defaults to $QUORVANE_MACHINE (an absolute path), else $XDG_DATA_HOME/quorvane/machine,\n"
    "else ~/.local/share/quorvane/machine.  Only init creates a machine.\n"
    "A call that finds the machine locked by another process waits up to\n"
    "$QUORVANE_MACHINE_LOCK_TIMEOUT seconds (default 300), as does init.\n";

// Returns the exit status 2 after writing the message, so that a command can end with a single
// return and a helper can store the value in its status argument.
int Fail(const std::string& message) {
  std::cerr << "quorvane-machine: " << message << "\n";
  return 2;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// an edition is added. Whether the Games Explorer is registered changes the title for Vista and
// Windows 7 and is ignored for the other two.
std::string EditionTitle(const standin::MachineSettings& settings) {
  const bool unregistered = !settings.gamesExplorerRegistered;
  switch (settings.edition) {
    case standin::Edition::kXp:
      return "Windows XP (no Games Explorer)";
    case standin::Edition::kVista:
      return unregistered ? "Windows Vista (its Games Explorer unregistered)"
                          : "Windows Vista (IGameExplorer)";
    case standin::Edition::kWin7:
      return unregistered ? "Windows 7 (its Games Explorer unregistered)"
                          : "Windows 7 (IGameExplorer, IGameExplorer2)";
    case standin::Edition::kWin10:
      return "Windows 10 version 1803 or later, or Windows 11 (no Games Explorer)";
  }
  return "?";
}

// The machine folder: "--machine DIR" anywhere among the arguments, or the
// one positional argument that the command allows after its own
// `ownPositional` ones; either is taken out of `arguments`.  `valued` names
// the command's options that take the next argument as their value.  False
// after reporting the error in `status`.
bool TakeMachineFolder(std::vector<std::string>* arguments, std::size_t ownPositional,
                       std::initializer_list<std::string_view> valued, std::string* folder,
                       int* status) {
  // Set by either spelling of the option or by the surplus positional argument; its being set
  // already is how a second folder is noticed.
  std::optional<std::string> given;
  // Indexes into `rest`, not into `arguments`: the two drift apart as soon as a --machine option
  // is left out.
  std::vector<std::size_t> positional;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < arguments->size(); ++i) {
    const std::string& argument = (*arguments)[i];
    std::optional<std::string> value;
    if (argument == "--machine") {
      // The next argument is taken whatever it looks like, even with a leading dash, and the index
      // moves on so that it is not read again.
      if (i + 1 < arguments->size()) value = (*arguments)[++i];
      if (!value || value->empty()) {
        *status = Fail("--machine needs the machine folder");
        return false;
      }
    } else if (argument.starts_with("--machine=")) {
      // Ten is the length of "--machine=". An empty remainder is caught by the check below the
      // branches.
      value = argument.substr(10);
    } else {
      // An empty argument counts as positional, a lone "-" as an option. The index is recorded
      // before the push, when the size of `rest` is still the position the argument will get.
      if (argument.empty() || argument[0] != '-') positional.push_back(rest.size());
      rest.push_back(argument);
      // The value travels with its option and is not recorded as positional. For "--edition xp
      // DIR" `rest` becomes those three words and `positional` holds just 2, so xp is not mistaken
      // for the folder. The form with an equals sign is one argument and needs no such care.
      if (std::find(valued.begin(), valued.end(), argument) != valued.end() &&
          i + 1 < arguments->size()) {
        rest.push_back((*arguments)[++i]);
      }
      continue;
    }
    // An empty value can come only from "--machine=" here, as the other form was checked above.
    // Naming the same folder twice is refused too.
    if (value->empty() || given) {
      *status = Fail(value->empty() ? "--machine needs the machine folder"
                                    : "more than one machine folder given");
      return false;
    }
    given = value;
  }
  // A surplus over the command's own positional arguments is the folder. "path C:\x /m" has two
  // against an allowance of one, so /m is taken; "path C:\x" has one, and the default folder is
  // used.
  if (positional.size() > ownPositional) {
    if (given || positional.size() > ownPositional + 1) {
      *status = Fail("more than one machine folder given");
      return false;
    }
    // The folder is the last positional argument, after the command's own. It is copied before the
    // erase below removes the element.
    given = rest[positional.back()];
    if (given->empty()) {
      *status = Fail("the machine folder is empty");
      return false;
    }
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(positional.back()));
  }
  *arguments = std::move(rest);
  *folder = given ? *given : standin::DefaultMachineFolder();
  return true;
}

// Acts on the machine in `folder`, which must exist.
bool UseExistingMachine(const std::string& folder, int* status) {
  std::string example;
  switch (standin::InspectMachineFolder(folder, &example)) {
    case standin::MachineFolderKind::kMachine:
      break;
    case standin::MachineFolderKind::kForeign:
      *status = Fail(standin::ForeignFolderMessage(folder, example));
      return false;
    case standin::MachineFolderKind::kFree:
      *status = Fail("no machine in " + folder + " (create one with: quorvane-machine init " +
                     folder + ")");
      return false;
  }
  // Comes after the check, so a refused folder is not selected. ReadSettings and MachineDatabase
  // take no folder, so a command that works on an existing machine must pass through here before
  // it calls them.
  standin::UseMachineFolder(folder);
  return true;
}

// Reads every option into `settings` before it calls InitMachine, so a bad option leaves an
// existing machine as it was. The arguments come by value because TakeMachineFolder removes the
// folder from them.
int Init(std::vector<std::string> arguments) {
  standin::MachineSettings settings;
  bool replaceForeign = false;
  std::string folder;
  int status = 0;
  // Init has no positional arguments of its own, so a single one is the folder. An option that
  // takes its value as a separate argument has to be listed here as well as parsed below, or its
  // value would be taken for the folder.
  if (!TakeMachineFolder(&arguments, 0, {"--edition", "--language"}, &folder, &status)) {
    return status;
  }
  // Needed beside `settings`, where a default cannot be told from the same value given by the
  // user.
  bool editionGiven = false;
  bool languageGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--edition" || argument.starts_with("--edition=")) {
      std::string edition;
      if (argument != "--edition") {
        edition = argument.substr(10);
      } else if (i + 1 < arguments.size()) {
        edition = arguments[++i];
      } else {
        return Fail("--edition needs xp, vista, win7 or win10");
      }
      // Checked before the value is parsed, so a second --edition is reported as such even if its
      // value is unknown or the same.
      if (editionGiven) return Fail("--edition is given twice");
      editionGiven = true;
      if (!standin::ParseEdition(edition, &settings.edition)) {
        return Fail("unknown edition '" + edition + "' (xp, vista, win7 or win10)");
      }
    } else if (argument == "--language" || argument.starts_with("--language=")) {
      std::string language;
      if (argument != "--language") {
        language = argument.substr(11);
      } else if (i + 1 < arguments.size()) {
        language = arguments[++i];
      } else {
        return Fail("--language needs a locale name, such as en-US or de-DE");
      }
      if (languageGiven) return Fail("--language is given twice");
      languageGiven = true;
      // Looks up names alone: unlike ParseLanguage it has no hexadecimal form, so 0x0407 is
      // unknown here. Letter case does not matter, since the ID is what gets stored.
      const std::optional<std::uint16_t> id = languages::LocaleNameToLangId(language);
      if (!id) return Fail("unknown language '" + language + "' (en-US, de-DE, fr-FR, ...)");
      // The mask keeps the sublanguage. de is 0x0007 and leaves 0, so it is refused; de-DE is
      // 0x0407, leaves 0x0400 and passes.
      if ((*id & 0xFC00) == 0) {
        return Fail("'" + language + "' names no country or region: a user's language is " +
                    "specific, such as de-DE or de-AT");
      }
      settings.language = *id;
    } else if (argument == "--no-games-explorer") {
      settings.gamesExplorerRegistered = false;
    } else if (argument == "--help") {
      // Ends the command before a machine is made, whatever options follow; a bad option before it
      // is reported first.
      std::cout << kUsage;
      return 0;
    } else if (argument == "--standard-user") {
      settings.elevated = false;
    } else if (argument == "--block-games") {
      settings.blockGames = true;
    } else if (argument == "--skip-pause") {
      settings.skipPause = true;
    } else if (argument == "--wow64") {
      settings.wow64 = true;
    } else if (argument == "--force") {
      replaceForeign = true;
    } else {
      // Only arguments with a leading dash come this far, as the one positional argument was taken
      // out as the folder.
      return Fail("unknown option '" + argument + "' (see --help)");
    }
  }
  // Resolves a relative folder against the current directory and removes "." and ".." by text
  // alone, without following symbolic links: "a/../b" in /home becomes /home/b.
  folder = std::filesystem::absolute(folder).lexically_normal().string();
  // An exception thrown here reaches main's handler, so the report below appears just when the
  // call has returned.
  standin::InitMachine(folder, settings, replaceForeign);
  std::cout << "created " << EditionTitle(settings) << ", "
            << (settings.elevated ? "elevated" : "standard user")
            << (settings.wow64 ? ", the tool a 32-bit process on 64-bit Windows (WOW64)" : "")
            << ", language " << languages::LanguageName(settings.language) << ", in " << folder
            << "\n";
  return 0;
}

// The upgrade keys that installations without a Games Explorer record games in.
const struct {
  standin::RegistryRoot root;
  const char16_t* path;
} kUpgradeKeys[] = {
    {standin::RegistryRoot::kLocalMachine,
     u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade"},
    {standin::RegistryRoot::kCurrentUser,
     u"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
     u"GamesToFindOnWindowsUpgrade"},
    // Where a 32-bit tool's machine entries land on 64-bit Windows; listed
    // on a WOW64 machine, or when it holds entries.
    {standin::RegistryRoot::kLocalMachine,
     u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
     u"GamesToFindOnWindowsUpgrade"},
};

// A string value's text, up to its first terminator; "(missing)" or the
// type for anything else.
std::string ValueText(standin::RegistryStore& store, standin::RegistryKeyId key,
                      std::u16string_view name) {
  std::optional<standin::RegistryValue> value = store.GetValue(key, name);
  if (!value) return "(missing)";
  // Only types 1 and 2 are decoded as text; a value of type 4 is reported as "(not a string: type
  // 4)".
  if (value->type != 1 && value->type != 2) {
    return "(not a string: type " + std::to_string(value->type) + ")";
  }
  return standin::Utf16ToUtf8(standin::RegistryStringText(value->data));
}

void ShowUpgradeEntries() {
  standin::RegistryStore store(standin::MachineDatabase());
  std::cout << "\nUpgrade entries:\n";
  for (const auto& upgradeKey : kUpgradeKeys) {
    // Looked at without creating anything.
    std::optional<standin::RegistryKeyId> key =
        store.OpenKey(store.RootKey(upgradeKey.root), upgradeKey.path, false);
    std::vector<std::u16string> names;
    // A key that does not exist leaves the list empty, so a missing key and one without subkeys
    // are treated alike below.
    if (key) names = store.SubkeyNames(*key);
    // The row is recognised by its place in the array, so the Wow6432Node row must stay third. The
    // loop variable has to be a reference, or its address would match no element.
    const bool wow64Key = &upgradeKey == &kUpgradeKeys[2];
    if (wow64Key && names.empty() && !standin::ReadSettings().wow64) continue;
    std::cout << "  " << standin::RegistryRootName(upgradeKey.root) << "\\"
              << standin::Utf16ToUtf8(upgradeKey.path) << "\n";
    if (names.empty()) std::cout << "    (none)\n";
    for (const std::u16string& name : names) {
      std::optional<standin::RegistryKeyId> entry = store.OpenKey(*key, name, false);
      if (!entry) continue;
      std::cout << "    " << standin::Utf16ToUtf8(name) << "\n"
                << "      GDFBinaryPath    " << ValueText(store, *entry, u"GDFBinaryPath") << "\n"
                << "      GameInstallPath  " << ValueText(store, *entry, u"GameInstallPath")
                << "\n";
    }
  }
}

// Every shortcut below the GameExplorer folders of the common and the
// user's application data, as "target | arguments | working directory".
void ShowTaskFolders() {
  std::cout << "\nGame task folders:\n";
  const standin::MachineSettings settings = standin::ReadSettings();
  const std::u16string below = u"\\Microsoft\\Windows\\GameExplorer";
  const std::u16string roots[] = {
      standin::SpecialFolderPath(CSIDL_COMMON_APPDATA, settings, settings.user) + below,
      standin::SpecialFolderPath(CSIDL_LOCAL_APPDATA, settings, settings.user) + below};
  // Shared by both folders, so "(none)" appears once, and only if neither has a shortcut.
  bool any = false;
  for (const std::u16string& root : roots) {
    for (const standin::ShortcutFile& file : standin::ReadShortcutFiles(root)) {
      any = true;
      std::cout << "  " << standin::Utf16ToUtf8(file.path) << "\n"
                << standin::DescribeShortcutFile(file);
    }
  }
  if (!any) std::cout << "  (none)\n";
}

// The box art a registration took: "PNG 256 × 256 (de-DE)", its format
// alone when its size is unknown, "none" when the module holds none.
std::string ThumbnailText(const std::optional<standin::GameThumbnail>& thumbnail) {
  if (!thumbnail) return "none";
  std::string text(images::ImageFormatName(thumbnail->image.format));
  if (thumbnail->image.sizeKnown) {
    text += " " + std::to_string(thumbnail->image.width) + " \u00D7 " +
            std::to_string(thumbnail->image.height);
  }
  return text + " (" + languages::LanguageName(thumbnail->language) + ")";
}

// Whom a registration is for: "all users", or "current user (NAME)" for the
// one user it belongs to (the SID itself for a SID no user has).
std::string ScopeText(const standin::GameRegistration& game) {
  if (game.owner.empty()) return "all users";
  const std::optional<std::string> user = standin::UserOfSid(game.owner);
  return "current user (" + (user ? *user : standin::Utf16ToUtf8(game.owner)) + ")";
}

// The tasks Windows 7's Games Explorer shows for `game`, read from its GDF.
void ShowExplorerTasks(const standin::GameRegistration& game) {
  std::vector<standin::ExplorerTask> tasks;
  const HRESULT result = standin::ReadExplorerTasks(game, &tasks);
  // A GDF that cannot be read is reported in place, and the caller goes on with the next
  // registration; the command still ends with status 0.
  if (FAILED(result)) {
    std::cout << "    tasks the Games Explorer shows: none, the GDF cannot be read ("
              << standin::TraceHex(static_cast<std::uint32_t>(result)) << ")\n";
    return;
  }
  std::cout << standin::DescribeExplorerTasks(tasks, 4);
}

// What is left of a command's arguments once the machine folder is taken:
// its own positional arguments, at most `most` of them, and no option.
bool OnlyPositional(const std::vector<std::string>& arguments, std::size_t most,
                    const std::string& tooMany, int* status) {
  for (const std::string& argument : arguments) {
    if (!argument.empty() && argument[0] == '-') {
      *status = Fail("unknown option '" + argument + "' (see --help)");
      return false;
    }
  }
  if (arguments.size() > most) {
    *status = Fail(tooMany);
    return false;
  }
  return true;
}

int HostPath(std::vector<std::string> arguments) {
  std::string folder;
  int status = 0;
  // The order matters: || stops at the first failure, so `status` belongs to that one, and
  // OnlyPositional sees the list with the folder already removed.
  if (!TakeMachineFolder(&arguments, 1, {}, &folder, &status) ||
      !OnlyPositional(arguments, 1, "path takes one Windows path", &status)) {
    return status;
  }
  // The missing argument is named before any missing machine.
  if (arguments.size() != 1) return Fail("path takes one Windows path (see --help)");
  if (!UseExistingMachine(folder, &status)) return status;
  // An absolute path is made full as Windows makes it ("C:\\.." is C:\\, a
  // final dot is dropped); a relative one names no place on its own.
  std::u16string path = standin::Utf8ToUtf16(arguments[0]);
  // Kept apart from `path`, which is replaced just when FullPathName succeeds; otherwise the text
  // goes on as given.
  std::u16string full;
  std::size_t finalComponent = 0;
  // Looks at the colon and the separator alone and leaves the drive letter for WindowsToHostPath
  // to judge. The size test keeps the indexing in range.
  const bool absolute =
      path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
  if (absolute && standin::FullPathName(path, &full, &finalComponent)) path = full;
  std::string host;
  if (!standin::WindowsToHostPath(path, &host)) {
    return Fail("'" + arguments[0] + "' is not an absolute path on C: or Z:");
  }
  std::cout << host << "\n";
  return 0;
}

int RegExport(std::vector<std::string> arguments) {
  // The word export has to come first, even before --machine. It stays in `arguments` and counts
  // as one of the command's own.
  if (arguments.empty() || arguments[0] != "export") {
    return Fail("reg takes the command export (see --help)");
  }
  std::string folder;
  int status = 0;
  // The two are the word export and the key, so "reg export KEY DIR" finds its folder, while a
  // single argument after export is read as the key and never as the folder.
  if (!TakeMachineFolder(&arguments, 2, {}, &folder, &status) ||
      !OnlyPositional(arguments, 2, "reg export takes at most one key and the machine folder",
                      &status)) {
    return status;
  }
  // An empty key must be stopped here, since "" is what ExportRegistry is given for the whole
  // registry.
  if (arguments.size() > 1 && arguments[1].empty()) {
    return Fail("the key is empty: name one, or none for the whole registry");
  }
  // A host path in the key's place comes from naming the folder without a key, which the count
  // above cannot tell apart: "reg export /m" has /m as its key.
  if (arguments.size() > 1 && arguments[1].starts_with("/")) {
    return Fail("'" + arguments[1] + "' is no registry key; name the machine folder alone " +
                "with --machine DIR");
  }
  if (!UseExistingMachine(folder, &status)) return status;
  standin::RegistryStore store(standin::MachineDatabase());
  std::string error;
  if (!reg_export::ExportRegistry(store, arguments.size() > 1 ? arguments[1] : "", std::cout,
                                  &error)) {
    return Fail(error);
  }
  // Output is buffered, so a full disk may show up only when it is written out; without the flush
  // the test below could still see a good stream.
  std::cout.flush();
  return std::cout ? 0 : Fail("cannot write the export");
}

int Show(std::vector<std::string> arguments) {
  std::string folder;
  int status = 0;
  // UseExistingMachine stands last in the chain, so argument errors are reported before a missing
  // machine, and everything below can rely on a selected one.
  if (!TakeMachineFolder(&arguments, 0, {}, &folder, &status) ||
      !OnlyPositional(arguments, 0, "show takes at most one machine folder", &status) ||
      !UseExistingMachine(folder, &status)) {
    return status;
  }
  standin::MachineSettings settings = standin::ReadSettings();
  std::cout << "Machine " << folder << "\n  " << EditionTitle(settings) << ", "
            << (settings.elevated ? "elevated" : "standard user") << ", user "
            << standin::UserName() << (settings.skipPause ? ", pauses skipped" : "")
            << (settings.blockGames ? ", games blocked by parental controls" : "")
            << (settings.wow64 ? ", the tool a 32-bit process on 64-bit Windows (WOW64)"
                               : ", the tool a 64-bit process")
            << "\n  Language " << languages::LanguageName(settings.language) << "\n";

  std::cout << "\nGames Explorer registrations:\n";
  const bool showsGdfTasks = standin::ExplorerShowsGdfTasks();
  auto registrations = standin::ListAllGameRegistrations();
  if (registrations.empty()) std::cout << "  (none)\n";
  for (const standin::GameRegistration& game : registrations) {
    std::cout << "  " << standin::Utf16ToUtf8(standin::GuidText(game.instanceId)) << "  "
              << standin::Utf16ToUtf8(game.name) << "\n"
              << "    GDFBinaryPath    " << standin::Utf16ToUtf8(game.gdfBinaryPath) << "\n"
              << "    GameInstallPath  " << standin::Utf16ToUtf8(game.gameInstallPath) << "\n"
              << "    scope            " << ScopeText(game) << "\n"
              << "    GDF language     " << languages::LanguageName(game.language) << "\n"
              << "    thumbnail        " << ThumbnailText(game.thumbnail) << "\n";
    if (showsGdfTasks) ShowExplorerTasks(game);
  }
  // On Windows 7 a Games Explorer that shows no GDF tasks is taken to be unregistered, and the
  // note then applies to every registration listed above.
  if (!registrations.empty() && settings.edition == standin::Edition::kWin7 && !showsGdfTasks) {
    std::cout << "  (none of them shown to the player: the Games Explorer is unregistered)\n";
  }

  ShowUpgradeEntries();
  ShowTaskFolders();

  std::cout << "\nMessage boxes and pauses:\n";
  auto events = standin::ReadEvents();
  if (events.empty()) std::cout << "  (none)\n";
  // Each run's entries below its command line.
  for (const standin::MachineEvent& event : events) {
    // The grouping rests on the order of the events alone: a heading is printed when a "Run" event
    // comes, and what follows is indented below it. The process ID is printed but not compared.
    if (event.kind == "Run") {
      std::cout << "  run of " << event.text << " (process " << event.pid << ")\n";
    } else if (event.kind == "MessageBox") {
      std::cout << "    message box \"" << event.caption << "\": " << event.text << "\n";
    } else if (event.kind == "Sleep") {
      std::cout << "    pause of " << event.text << " ms\n";
    } else {
      std::cout << "    " << event.kind << ": " << event.text << "\n";
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // A missing command is an error: the usage goes to standard error with status 2, whereas a
  // request for help gets it on standard output with status 0.
  if (arguments.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = arguments[0];
  arguments.erase(arguments.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    // QUORVANE_RELEASE_TEXT must be a string literal, because it is joined to its neighbours at
    // compile time.
    std::cout << "quorvane-machine " QUORVANE_RELEASE_TEXT "\n";
    return 0;
  }
  // Turns a std::exception thrown by a command into a message and status 2. Each known command
  // returns from inside, so the line after the handler is reached by unknown ones alone.
  try {
    if (command == "init") return Init(arguments);
    if (command == "show") return Show(arguments);
    if (command == "reg") return RegExport(arguments);
    if (command == "path") return HostPath(arguments);
  } catch (const std::exception& error) {
    // The stand-in names itself ("quorvane machine: ...") to the programs
    // that run on it; here this program's own name stands first, once.
    std::string message = error.what();
    // This prefix has a space where the program's own name has a hyphen. "quorvane machine: X"
    // loses it and comes out of Fail as "quorvane-machine: X"; a message without it is passed on
    // whole.
    const std::string standinPrefix = "quorvane machine: ";
    if (message.starts_with(standinPrefix)) message.erase(0, standinPrefix.size());
    return Fail(message);
  }
  return Fail("unknown command '" + command + "' (see --help)");
}
