// The fault sweep: a whole run of the tool in-process (removal and
// installation, or removal alone) on every edition, once with a failure
// injected at each platform call that a clean run makes.  Every injected run
// must give back everything it obtained (COM initialisations, objects,
// strings, memory blocks, registry handles, modules), and end with the exit
// status that the table of decisions below gives for the failing call: a
// failure in a step whose result is dropped or not examined changes nothing,
// one in a mandatory step of the final operation makes it 1.  An
// installation that ends with 0 has left the game where the instance lookup
// finds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "entry/run.h"
#include "identity/game_instance_lookup.h"
#include "standin/base/unicode.h"
#include "standin/base/guid_string.h"
#include "standin/loader/module_count.h"
#include "standin/machine/machine.h"
#include "standin/process/command_line.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/trace_log.h"

namespace {

namespace fs = std::filesystem;

const char16_t kModule[] = u"C:\\Games\\Sweep\\game_gdf.dll";

// Every task of both GDFs is the last of its group or the primary one, so a
// task whose shortcut cannot be written makes the installation fail.
const char kPrimaryGdf[] =
    "<GameDefinitionFile><GameDefinition><Name>Sweep</Name><ExtendedProperties><GameTasks>"
    "<Play><Primary><FileTask path=\"Bin\\game.exe\" arguments=\"-full\"/></Primary>"
    "<Task index=\"1\" name=\"Tools\"><FileTask path=\"Tools\\t.exe\" "
    "baseKnownFolderID=\"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}\"/></Task></Play>"
    "<Support><Task index=\"0\" name=\"Site\"><URLTask Link=\"https://example.com/\"/></Task>"
    "</Support></GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";
const char kNoPrimaryGdf[] =
    "<GameDefinitionFile><GameDefinition><Name>Sweep</Name><ExtendedProperties><GameTasks>"
    "<Play><Task index=\"1\" name=\"Ignored\"><FileTask path=\"Bin\\game.exe\"/></Task></Play>"
    "<Support><Task index=\"0\" name=\"Settings\"><FileTask path=\"Tools\\s.exe\" "
    "baseKnownFolderID=\"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}\"/></Task>"
    "</Support></GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";

// The platform calls that the system makes, directly or through the
// platform's own components, in the runs of this sweep.
const std::set<std::string> kCoveredSites = {
    "CoCreateGuid",
    "CoCreateInstance",
    "CoInitializeEx",
    "CoSetProxyBlanket",
    "CommandLineToArgvW",
    "CreateStreamOnHGlobal",
    "FindResourceW",
    "FreeLibrary",
    "GetCommandLineW",
    "GetCurrentDirectoryW",
    "GetFullPathNameW",
    "GlobalAlloc",
    "GlobalLock",
    "IEnumWbemClassObject::Next",
    "IGameExplorer2::InstallGame",
    "IGameExplorer2::UninstallGame",
    "IGameExplorer::AddGame",
    "IGameExplorer::RemoveGame",
    "IGameExplorer::VerifyAccess",
    "IPersistFile::Save",
    "IPersistStreamInit::Load",
    "IShellLinkW::QueryInterface",
    "IShellLinkW::SetArguments",
    "IShellLinkW::SetPath",
    "IShellLinkW::SetWorkingDirectory",
    "IWbemClassObject::Get",
    "IWbemLocator::ConnectServer",
    "IWbemServices::ExecQuery",
    "IXMLDOMDocument::QueryInterface",
    "IXMLDOMNamedNodeMap::getNamedItem",
    "IXMLDOMNode::get_attributes",
    "IXMLDOMNode::get_nextSibling",
    "IXMLDOMNode::get_nodeValue",
    "IXMLDOMNode::selectSingleNode",
    "LoadLibraryExW",
    "LoadResource",
    "LocalAlloc",
    "LockResource",
    "PathCombineW",
    "RegCloseKey",
    "RegCreateKeyExW",
    "RegEnumKeyW",
    "RegOpenKeyExW",
    "RegQueryValueExW",
    "RegSetValueExW",
    "RtlGenRandom",
    "SHCreateDirectoryExW",
    "SHDeleteKeyW",
    "SHFileOperationW",
    "SHGetFolderPathW",
    "Sleep",
    "SizeofResource",
    "StringFromGUID2",
    "SysAllocString",
    "SysAllocStringLen",
};

// Calls that hand out an object: they are also made to succeed without one.
const std::set<std::string> kCreations = {
    "CoCreateInstance",
    "CreateStreamOnHGlobal",
    "IXMLDOMDocument::QueryInterface",
    "IWbemLocator::ConnectServer",
    "IWbemServices::ExecQuery",
    "IEnumWbemClassObject::Next",
    "IWbemClassObject::Get",
    "IXMLDOMNode::selectSingleNode",
    "IXMLDOMNode::get_attributes",
    "IXMLDOMNamedNodeMap::getNamedItem",
    "IXMLDOMNode::get_nodeValue",
    "IXMLDOMNode::get_nextSibling",
    "IShellLinkW::QueryInterface",
};
// Allocations: they fail for want of memory rather than with a code.
const std::set<std::string> kAllocations = {"SysAllocString", "SysAllocStringLen", "GlobalAlloc",
                                            "LocalAlloc"};

enum class Scenario { kInstallPrimary, kInstallNoPrimary, kRemovePrimary, kRemoveNoPrimary };

bool IsRemoval(Scenario scenario) {
  return scenario == Scenario::kRemovePrimary || scenario == Scenario::kRemoveNoPrimary;
}
bool HasPrimary(Scenario scenario) {
  return scenario == Scenario::kInstallPrimary || scenario == Scenario::kRemovePrimary;
}

struct Situation {
  standin::Edition edition;
  Scenario scenario;
};

// The mechanism that takes the game on this machine: IGameExplorer2 for a
// GDF with the primary play task where Windows 7 offers it, IGameExplorer
// otherwise where there is a Games Explorer, the upgrade registry route on XP.
enum Route : unsigned { kExplorer2 = 1, kExplorer = 2, kUpgrade = 4, kAnyRoute = 7 };
Route RouteOf(const Situation& situation) {
  if (situation.edition == standin::Edition::kXp) return kUpgrade;
  if (situation.edition == standin::Edition::kWin7 && HasPrimary(situation.scenario)) {
    return kExplorer2;
  }
  return kExplorer;
}

enum Operation : unsigned { kInstall = 1, kRemove = 2, kAnyOperation = 3 };
enum Kinds : unsigned { kFailing = 1, kNoResult = 2, kOutOfMemory = 4, kAnyKind = 7 };
unsigned KindBit(standin::FaultKind kind) {
  switch (kind) {
    case standin::FaultKind::kFail:
      return kFailing;
    case standin::FaultKind::kNoInterface:
      return kNoResult;
    case standin::FaultKind::kOutOfMemory:
      return kOutOfMemory;
  }
  return 0;
}

// What the failure of one call does to the exit status.
enum class Exit {
  kZero,
  kOne,
  // Either, as the failing call is one of several of its kind that this
  // table does not tell apart (an initialisation nested in another, an
  // upgrade key opened to read for more than one reason).
  kEither,
  // What the run becomes without its command line or current directory is
  // not settled: neither the exit status nor what is registered.
  kUnsettled,
};

std::string Text(const GUID& id) { return standin::Utf16ToUtf8(standin::GuidText(id)); }

// One row: a failure of `sites` (in `routes`, during `operations`, of the
// fault `kinds`, and whose call names `argument` when one is given) ends the
// final operation with `exit`.  The first row that matches decides.
struct Decision {
  std::vector<std::string> sites;
  Exit exit;
  std::string argument = "";
  unsigned routes = kAnyRoute;
  unsigned operations = kAnyOperation;
  unsigned kinds = kAnyKind;
};

// The command line and the current directory come before any operation.
const std::vector<Decision> kBeforeTheOperations = {
    {{"GetCommandLineW"}, Exit::kZero},
    {{"CommandLineToArgvW", "GetCurrentDirectoryW", "PathCombineW", "LocalAlloc"},
     Exit::kUnsettled},
};

// The final operation: the installation after the pause, or the removal.
const std::vector<Decision>& FinalOperation() {
  static const std::vector<Decision> table = {
      // The mechanism's own calls decide; the pause does not.
      {{"IGameExplorer2::InstallGame", "IGameExplorer2::UninstallGame",
        "IGameExplorer::VerifyAccess", "IGameExplorer::AddGame", "IGameExplorer::RemoveGame"},
       Exit::kOne},
      {{"Sleep"}, Exit::kZero},
      // COM: the initialisation that starts COM on the thread decides; one
      // nested in it guards only its own step.  A Games Explorer that cannot
      // be created passes the work to the next mechanism, which succeeds.
      {{"CoInitializeEx"}, Exit::kOne, ") = 0x0"},
      {{"CoInitializeEx"}, Exit::kEither, "", kExplorer},
      {{"CoInitializeEx"}, Exit::kZero},
      {{"CoCreateInstance"}, Exit::kZero, Text(CLSID_GameExplorer)},
      {{"CoCreateInstance"}, Exit::kOne, Text(CLSID_DOMDocument)},
      {{"CoCreateInstance"}, Exit::kZero, Text(CLSID_ShellLink)},
      // Loading the GDF, for the probe or the task walk.
      {{"LoadLibraryExW", "FindResourceW", "LoadResource", "LockResource", "SizeofResource",
        "GlobalAlloc", "GlobalLock", "CreateStreamOnHGlobal", "IPersistStreamInit::Load",
        "IXMLDOMDocument::QueryInterface"},
       Exit::kOne},
      {{"FreeLibrary"}, Exit::kZero},
      // The probe's selection fails the dispatcher; one that finds nothing
      // hands the game to IGameExplorer, which succeeds.  A selection of the
      // task walk that fails, or an attribute that cannot be read, reads as
      // absent; text for a selection that cannot be made fails the walk.
      {{"IXMLDOMNode::selectSingleNode"},
       Exit::kOne,
       "/GameTasks/Play/Primary\"",
       kAnyRoute,
       kAnyOperation,
       kFailing},
      {{"IXMLDOMNode::selectSingleNode", "IXMLDOMNode::get_attributes",
        "IXMLDOMNamedNodeMap::getNamedItem", "IXMLDOMNode::get_nodeValue",
        "IXMLDOMNode::get_nextSibling", "SysAllocStringLen"},
       Exit::kZero},
      {{"SysAllocString"}, Exit::kOne, "(L\"//GameDefinitionFile/"},
      {{"SysAllocString"}, Exit::kOne, "(L\"Primary\")"},
      {{"SysAllocString"}, Exit::kOne, "(L\"Task\")"},
      {{"SysAllocString"}, Exit::kOne, "(L\"FileTask\")"},
      {{"SysAllocString"}, Exit::kOne, "(L\"URLTask\")"},
      // The module path and install directory copies for the Games Explorer.
      {{"SysAllocString"}, Exit::kOne, "(L\"C:\\\\Games\\\\Sweep\\\\"},
      // Each task shortcut needs the game's instance ID as text and the
      // common folder; what the shell link writer does is not examined.
      {{"SysAllocString"}, Exit::kOne, "(L\"{"},
      // The lookup's texts for WMI, where WMI is the one that knows the game.
      {{"SysAllocString"}, Exit::kOne, "(L\"\\\\\\\\.\\\\root\\\\cimv2", kExplorer2 | kExplorer},
      {{"SysAllocString"}, Exit::kOne, "(L\"WQL\")", kExplorer2 | kExplorer},
      {{"SysAllocString"}, Exit::kOne, "(L\"SELECT ", kExplorer2 | kExplorer},
      {{"SysAllocString"}, Exit::kOne, "(L\"InstanceID\")", kExplorer2 | kExplorer},
      {{"SysAllocString"}, Exit::kZero},
      {{"SHGetFolderPathW"}, Exit::kOne},
      {{"SHCreateDirectoryExW", "GetFullPathNameW", "IShellLinkW::QueryInterface",
        "IShellLinkW::SetPath", "IShellLinkW::SetArguments", "IShellLinkW::SetWorkingDirectory",
        "IPersistFile::Save"},
       Exit::kZero},
      // The instance lookup: WMI knows a game that the Games Explorer took;
      // on XP there is no WMI namespace and the upgrade keys know it.
      {{"CoSetProxyBlanket"}, Exit::kZero},
      {{"CoCreateInstance", "IWbemLocator::ConnectServer", "IWbemServices::ExecQuery",
        "IEnumWbemClassObject::Next", "IWbemClassObject::Get"},
       Exit::kOne,
       "",
       kExplorer2 | kExplorer},
      {{"CoCreateInstance", "IWbemLocator::ConnectServer", "IWbemServices::ExecQuery",
        "IEnumWbemClassObject::Next", "IWbemClassObject::Get"},
       Exit::kZero,
       "",
       kUpgrade},
      // The upgrade registry route: the entry and its module path decide;
      // the scan of the upgrade keys looks again when a step fails; the
      // machine's upgrade key is opened to read both for the route's own
      // lookup (not examined) and for the tasks' (which decides).
      {{"RegCreateKeyExW"}, Exit::kOne, "GamesToFindOnWindowsUpgrade, L\"{"},
      {{"RegCreateKeyExW"}, Exit::kZero, "(HKEY_CURRENT_USER"},
      {{"RegCreateKeyExW"}, Exit::kEither, "(HKEY_LOCAL_MACHINE", kUpgrade, kInstall},
      {{"RegCreateKeyExW"}, Exit::kOne, "(HKEY_LOCAL_MACHINE", kUpgrade, kRemove},
      {{"RegSetValueExW"}, Exit::kOne, "L\"GDFBinaryPath\""},
      // The random source of new GUIDs: the Games Explorer registers no game
      // without a new instance ID; the upgrade route does not examine
      // CoCreateGuid's result.
      {{"RtlGenRandom"}, Exit::kOne, "", kExplorer2 | kExplorer},
      {{"RegSetValueExW", "RegEnumKeyW", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey",
        "CoCreateGuid", "RtlGenRandom", "SHDeleteKeyW", "SHFileOperationW"},
       Exit::kZero},
  };
  return table;
}

bool Matches(const Decision& row, const std::string& site, const std::string& line,
             const Situation& situation, unsigned kind) {
  bool named = false;
  for (const std::string& name : row.sites) named = named || name == site;
  const unsigned operation = IsRemoval(situation.scenario) ? kRemove : kInstall;
  return named && (row.routes & RouteOf(situation)) && (row.operations & operation) &&
         (row.kinds & kind) && line.find(row.argument) != std::string::npos;
}

// The exit status that a failure of the call traced as `line` leads to.
// `finalOperation` tells whether the call belongs to the final operation:
// in an installation, the calls before the pause are the removal that
// precedes it, whose result is dropped.
std::optional<Exit> ExpectedExit(const std::string& site, const std::string& line,
                                 bool finalOperation, const Situation& situation,
                                 standin::FaultKind kind) {
  for (const Decision& row : kBeforeTheOperations) {
    if (Matches(row, site, line, situation, KindBit(kind))) return row.exit;
  }
  if (!finalOperation) return Exit::kZero;
  for (const Decision& row : FinalOperation()) {
    if (Matches(row, site, line, situation, KindBit(kind))) return row.exit;
  }
  return std::nullopt;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}
bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
std::string SiteOf(const std::string& line) { return line.substr(0, line.find('(')); }
bool InitSucceeded(const std::string& line) {
  return Holds(line, ") = 0x0") || Holds(line, ") = 0x1");
}

// One call of the clean run that is a fault site: its site and trace line,
// and whether it belongs to the final operation.
struct Call {
  std::string site;
  std::string line;
  bool finalOperation = false;
};

std::vector<Call> FaultSites(const std::vector<std::string>& lines, bool removal) {
  std::vector<Call> calls;
  bool afterPause = false;
  for (const std::string& line : lines) {
    const std::string site = SiteOf(line);
    if (site == "SysFreeString" || site == "GlobalFree" || site == "LocalFree" ||
        site == "GlobalUnlock" || site == "CoUninitialize") {
      continue;  // releases are no fault sites
    }
    if (site == "Sleep") afterPause = true;
    calls.push_back({site, line, removal || afterPause});
  }
  return calls;
}

const char* ScenarioName(Scenario scenario) {
  switch (scenario) {
    case Scenario::kInstallPrimary:
      return "InstallPrimary";
    case Scenario::kInstallNoPrimary:
      return "InstallNoPrimary";
    case Scenario::kRemovePrimary:
      return "RemovePrimary";
    case Scenario::kRemoveNoPrimary:
      return "RemoveNoPrimary";
  }
  return "";
}

const char* KindName(standin::FaultKind kind) {
  switch (kind) {
    case standin::FaultKind::kFail:
      return "fail";
    case standin::FaultKind::kNoInterface:
      return "no interface";
    case standin::FaultKind::kOutOfMemory:
      return "out of memory";
  }
  return "";
}

// What one run left: its exit status, the balance of its COM
// initialisations as its calls show it, its platform calls.
struct RunRecord {
  int exitStatus = -1;
  int unbalancedInits = 0;  // successful initialisations minus uninitialisations
  std::vector<std::string> lines;
  bool found = false;  // the instance lookup finds the game afterwards
};

// One situation: a machine prepared once (the module in the game's folder,
// and for a removal a clean installation before it), copied afresh for
// every run, which then runs the tool in the game's folder.
class SweepMachine {
 public:
  explicit SweepMachine(const Situation& situation) : situation_(situation) {
    // Thousands of machines are made and thrown away: in memory when the
    // host offers a memory file system, since each one is written to disk
    // with every registry change otherwise.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
    pattern += "/quorvane-sweep-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    template_ = root_ + "/template";
    previousMachine_ = standin::MachineFolder();
    previousDirectory_ = fs::current_path();
    standin::MachineSettings settings;
    settings.edition = situation.edition;
    settings.skipPause = true;
    standin::InitMachine(template_, settings);
    standin::UseMachineFolder(template_);
    ok_ = gdf_fixture::WriteModuleAt(kModule,
                                     HasPrimary(situation.scenario) ? kPrimaryGdf : kNoPrimaryGdf);
    if (ok_ && IsRemoval(situation.scenario)) {
      fs::current_path(template_ + "/drive_c/Games/Sweep");
      ok_ = RunTool(false, "") == 0;
      fs::current_path(previousDirectory_);
    }
    standin::UseMachineFolder(previousMachine_);
  }
  ~SweepMachine() {
    standin::ClearFaults();
    fs::current_path(previousDirectory_);
    standin::UseMachineFolder(previousMachine_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  bool ok() const { return ok_; }

  // Runs the tool once on a fresh copy of the prepared machine; `arm` arms
  // the faults once the copy is in use.  With `logged`, the run has -log, to
  // a fresh file outside the machine.
  template <typename Arm>
  RunRecord Run(Arm arm, bool logged = false) {
    const std::string work = root_ + "/work";
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::copy(template_, work, fs::copy_options::recursive);
    standin::UseMachineFolder(work);
    fs::current_path(work + "/drive_c/Games/Sweep");
    RunRecord record;
    {
      testing_support::TraceLog trace;
      arm();
      const std::string log = root_ + "/sweep.log";
      fs::remove(log, ignored);
      record.exitStatus = RunTool(IsRemoval(situation_.scenario), logged ? "Z:" + log : "");
      record.lines = trace.Lines();
    }
    standin::ClearFaults();
    GUID id{};
    record.found = SUCCEEDED(FindGameInstanceId(kModule, &id));
    for (const std::string& line : record.lines) {
      if (StartsWith(line, "CoInitializeEx(") && InitSucceeded(line)) ++record.unbalancedInits;
      if (StartsWith(line, "CoUninitialize(")) --record.unbalancedInits;
    }
    fs::current_path(previousDirectory_);
    standin::UseMachineFolder(previousMachine_);
    return record;
  }

 private:
  static int RunTool(bool removeOnly, const std::string& log) {
    std::vector<std::string> arguments = {"quorvane.exe"};
    if (removeOnly) arguments.push_back("-remove");
    if (!log.empty()) {
      arguments.push_back("-log");
      arguments.push_back(log);
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    standin::SetProcessArguments(static_cast<int>(pointers.size()), pointers.data());
    return RunQuorvane();
  }

  Situation situation_;
  std::string root_, template_, previousMachine_;
  fs::path previousDirectory_;
  bool ok_ = false;
};

std::vector<Situation> Situations() {
  std::vector<Situation> situations;
  for (auto edition : {standin::Edition::kXp, standin::Edition::kVista, standin::Edition::kWin7}) {
    for (auto scenario : {Scenario::kInstallPrimary, Scenario::kInstallNoPrimary,
                          Scenario::kRemovePrimary, Scenario::kRemoveNoPrimary}) {
      situations.push_back({edition, scenario});
    }
  }
  return situations;
}

std::string SituationName(const testing::TestParamInfo<Situation>& info) {
  return std::string(standin::EditionName(info.param.edition)) + "_" +
         ScenarioName(info.param.scenario);
}

// The sites a clean run of `situation` reaches.
std::set<std::string> SitesReached(const Situation& situation) {
  SweepMachine machine(situation);
  EXPECT_TRUE(machine.ok());
  standin::ResetCallSitesSeen();
  RunRecord clean = machine.Run([] { standin::RecordCallSites(true); });
  standin::RecordCallSites(false);
  auto seen = standin::CallSitesSeen();
  standin::ResetCallSitesSeen();
  return {seen.begin(), seen.end()};
}

// True when the fault armed at `site` after `skip` calls is still armed,
// i.e. the run made no more than `skip` calls of it.
bool StillArmed(const std::string& site, int skip) {
  for (int i = 0; i <= skip; ++i) {
    if (standin::TakeFault(site)) return true;
  }
  return false;
}

// A module whose FreeLibrary failed stays loaded: the platform's doing.
// Frees it, by the handle its failed call shows, so that the next run
// starts balanced.
void FreeModulesLeftLoaded(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (!StartsWith(line, "FreeLibrary(0x") || line.substr(line.size() - 4) != " = 0") continue;
    const std::uintptr_t handle = std::stoull(line.substr(12), nullptr, 16);
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
  }
}

// The platform calls of a run by name, in order, without those the run log
// makes (and the two it shares with the run's start, which it makes once
// more for its header).
std::vector<std::string> CallsButTheLogs(const std::vector<std::string>& lines) {
  static const std::set<std::string> logCalls = {
      "CreateFileW",   "GetFileType",     "GetFileSize",         "ReadFile",      "WriteFile",
      "CloseHandle",   "FormatMessageW",  "GetLocalTime",        "GetVersionExW", "IsWow64Process",
      "IsUserAnAdmin", "GetCommandLineW", "GetCurrentDirectoryW"};
  std::vector<std::string> calls;
  for (const std::string& line : lines) {
    const std::string name = line.substr(0, line.find('('));
    if (!logCalls.count(name)) calls.push_back(name);
  }
  return calls;
}

class FaultSweep : public testing::TestWithParam<Situation> {};

TEST_P(FaultSweep, EveryFailureIsBalancedAndDecidesAsItShould) {
  const Situation situation = GetParam();
  SweepMachine machine(situation);
  ASSERT_TRUE(machine.ok());
  const bool installation = !IsRemoval(situation.scenario);
  testing_support::PlatformBalance cleanBalance;
  RunRecord clean = machine.Run([] {});
  ASSERT_EQ(clean.exitStatus, 0) << "the clean run fails";
  ASSERT_EQ(clean.unbalancedInits, 0);
  ASSERT_EQ(standin::ComInitCount(), 0);
  ASSERT_EQ(cleanBalance.Leaks(), "") << "the clean run leaks";
  ASSERT_EQ(clean.found, installation);
  const std::vector<Call> calls = FaultSites(clean.lines, IsRemoval(situation.scenario));

  // Each site's calls in order; every call of every site is failed once.
  std::map<std::string, std::vector<const Call*>> bySite;
  for (const Call& call : calls) bySite[call.site].push_back(&call);

  int injections = 0;
  for (const auto& [siteName, occurrences] : bySite) {
    const std::string& site = siteName;  // a lambda below takes it, which a binding cannot be
    std::vector<standin::FaultKind> kinds;
    if (kAllocations.count(site)) {
      kinds = {standin::FaultKind::kOutOfMemory};
    } else {
      kinds = {standin::FaultKind::kFail};
      if (kCreations.count(site)) kinds.push_back(standin::FaultKind::kNoInterface);
    }
    for (std::size_t index = 0; index < occurrences.size(); ++index) {
      const Call& call = *occurrences[index];
      for (standin::FaultKind kind : kinds) {
        const int skip = static_cast<int>(index);
        const testing_support::PlatformBalance balance;
        const auto arm = [&] {
          if (kind == standin::FaultKind::kNoInterface) {
            standin::InjectNoInterface(site, 1, skip);
          } else if (kind == standin::FaultKind::kOutOfMemory) {
            standin::InjectOutOfMemory(site, 1, skip);
          } else {
            HRESULT result = site == "CoInitializeEx" ? RPC_E_CHANGED_MODE
                             : StartsWith(site, "Reg") || StartsWith(site, "SH")
                                 ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
                                 : E_FAIL;
            standin::InjectFault(site, result, 1, skip);
          }
        };
        RunRecord run = machine.Run(arm);
        ++injections;
        if (site == "FreeLibrary") FreeModulesLeftLoaded(run.lines);
        const bool notTaken = StillArmed(site, skip);
        standin::ClearFaults();
        const std::string where =
            site + " call " + std::to_string(index) + " (" + KindName(kind) + "): " + call.line;
        EXPECT_FALSE(notTaken) << "the fault was never taken: " << where;
        EXPECT_EQ(run.unbalancedInits, 0)
            << "CoInitializeEx and CoUninitialize unbalanced: " << where;
        // A failed close leaves its handle: the platform's doing.
        testing_support::LiveCounts left;
        left.keys = site == "RegCloseKey" ? 1 : 0;
        balance.ExpectBalanced(where, left);
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << where;
        const std::optional<Exit> expected =
            ExpectedExit(site, call.line, call.finalOperation, situation, kind);
        if (!expected) {
          ADD_FAILURE() << "no decision says what this failure does: " << where;
        } else if (*expected == Exit::kZero) {
          EXPECT_EQ(run.exitStatus, 0) << where;
        } else if (*expected == Exit::kOne) {
          EXPECT_EQ(run.exitStatus, 1) << where;
        }
        if (installation && run.exitStatus == 0 && expected != Exit::kUnsettled) {
          EXPECT_TRUE(run.found) << "installed with 0 but the game is not found: " << where;
        }
        // The same failure with -log: the log changes no call the run makes,
        // and not how it ends.
        const RunRecord logged = machine.Run(arm, true);
        standin::ClearFaults();
        if (site == "FreeLibrary") FreeModulesLeftLoaded(logged.lines);
        EXPECT_EQ(logged.exitStatus, run.exitStatus) << "with -log: " << where;
        EXPECT_EQ(logged.found, run.found) << "with -log: " << where;
        EXPECT_EQ(CallsButTheLogs(logged.lines), CallsButTheLogs(run.lines))
            << "with -log, the run makes other calls: " << where;
        if (testing::Test::HasFailure() && std::getenv("SWEEP_VERBOSE")) {
          for (const auto& line : run.lines) std::printf("  %s\n", line.c_str());
        }
      }
    }
  }
  std::printf("%s %s: %d injections over %zu sites\n", standin::EditionName(situation.edition),
              ScenarioName(situation.scenario), injections, bySite.size());
}

INSTANTIATE_TEST_SUITE_P(EveryEdition, FaultSweep, testing::ValuesIn(Situations()), SituationName);

// The list of covered sites is exactly what the clean runs reach: a new
// platform call, or one no longer made, shows here.
TEST(FaultSweepSites, CoverExactlyTheCallsOfTheCleanRuns) {
  std::set<std::string> reached;
  for (const Situation& situation : Situations()) {
    for (const std::string& site : SitesReached(situation)) reached.insert(site);
  }
  for (const std::string& site : reached) {
    EXPECT_TRUE(kCoveredSites.count(site)) << site << " is reached but not covered";
  }
  for (const std::string& site : kCoveredSites) {
    EXPECT_TRUE(reached.count(site)) << site << " is covered but no longer reached";
  }
}

}  // namespace
