// The fault sweep: a whole run of the tool in-process (removal and
// installation, or removal alone) on every edition, once with a failure
// injected at each platform call that a clean run makes.  Every injected run
// must give back everything it obtained (COM initialisations, objects,
// strings, memory blocks, registry handles, modules) and end with the exit
// status that the failure's place calls for: a failure in a step whose
// result is dropped or not examined changes nothing, one in a mandatory step
// of the final operation makes it 1.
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
#include <tuple>
#include <vector>

#include "entry/run.h"
#include "standin/loader/module_count.h"
#include "standin/machine/machine.h"
#include "standin/process/command_line.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/trace_log.h"

namespace {

namespace fs = std::filesystem;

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
    "CoCreateInstance",           "CreateStreamOnHGlobal",         "IXMLDOMDocument::QueryInterface",
    "IWbemLocator::ConnectServer", "IWbemServices::ExecQuery",      "IEnumWbemClassObject::Next",
    "IWbemClassObject::Get",      "IXMLDOMNode::selectSingleNode", "IXMLDOMNode::get_attributes",
    "IXMLDOMNamedNodeMap::getNamedItem", "IXMLDOMNode::get_nodeValue",
    "IXMLDOMNode::get_nextSibling",   "IShellLinkW::QueryInterface",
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

// What the failure of one call does to the final result.
enum class Expect { kZero, kOne, kZeroOrOne };

// Where a call of the clean run was made, as far as its failure matters.
enum class Owner {
  kPrelude,       // defaults and the command line
  kDispatcher,    // the dispatcher's own calls: initialisation, creations
  kDispatcherInit,
  kGdfLoad,       // loading the GDF, for the probe or the task walk
  kProbe,         // the probe's selection
  kTaskWalk,      // selections and attributes of the task walk
  kRoute,         // the mechanism's own steps
  kTaskStore,     // folder, ID text and directory of one task shortcut
  kShellLink,     // the shell link writer
  kLookupWmi,
  kLookupRegistry,
  kPause,
};

struct Call {
  std::string site;
  std::string line;
  bool finalOperation = false;  // made by the operation whose result is the exit status
  Owner owner = Owner::kPrelude;
  bool inTaskWalk = false;
  bool lookupForEntry = false;   // the upgrade route's own lookup: its result is not examined
  bool lookupFoundByWmi = false;   // the clean lookup found the game through WMI
  bool lookupFoundByRegistry = false;
  bool selectionQuery = false;  // the query text of the selection that follows
};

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

// Tags every call of a clean run with its place.  The run's structure shows
// in its calls: each operation that creates COM objects initialises COM
// first (nested in its caller's initialisation), and its next call tells
// which operation it is.
std::vector<Call> TagCalls(const std::vector<std::string>& lines, bool removalIsFinal) {
  struct Frame {
    Owner owner;
    int depth;
    bool loaded;  // a GDF frame: the document node has been obtained
  };
  std::vector<Call> calls;
  std::vector<Frame> frames;
  bool afterPause = false;
  bool probeDone = false;
  int depth = 0;
  bool lookupRegistry = false;
  bool lookupForEntry = false;
  std::size_t lookupStart = 0;

  auto closeLookup = [&]() {
    bool wmi = false, registry = false;
    for (std::size_t i = lookupStart; i < calls.size(); ++i) {
      if (StartsWith(calls[i].line, "IWbemClassObject::Get(") && Holds(calls[i].line, ") = 0x0")) {
        wmi = true;
      }
      if (StartsWith(calls[i].line, "RegQueryValueExW(") && Holds(calls[i].line, "= 0 ERROR_SUCCESS")) {
        registry = true;
      }
    }
    for (std::size_t i = lookupStart; i < calls.size(); ++i) {
      calls[i].lookupFoundByWmi = wmi;
      calls[i].lookupFoundByRegistry = registry;
      calls[i].lookupForEntry = lookupForEntry;
    }
    lookupRegistry = false;
  };

  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const std::string site = SiteOf(line);
    if (site == "SysFreeString" || site == "GlobalFree" || site == "LocalFree" ||
        site == "GlobalUnlock") {
      continue;  // releases are no fault sites
    }
    if (lookupRegistry) {
      bool readsUpgradeKeys = StartsWith(site, "RegEnumKeyW") || site == "RegOpenKeyExW" ||
                              StartsWith(site, "RegQueryValueExW") || site == "RegCloseKey" ||
                              (site == "RegCreateKeyExW" && Holds(line, "0x20019"));
      if (!readsUpgradeKeys) closeLookup();
    }
    Call call;
    call.site = site;
    call.line = line;
    call.selectionQuery = site == "SysAllocString" && n + 1 < lines.size() &&
                          StartsWith(lines[n + 1], "IXMLDOMNode::selectSingleNode(");
    if (site == "Sleep") afterPause = true;
    call.finalOperation = removalIsFinal || afterPause;
    bool taskWalk = false;
    for (const Frame& frame : frames) {
      if (frame.owner == Owner::kTaskWalk) taskWalk = true;
    }

    if (site == "CoUninitialize") {
      if (!frames.empty() && frames.back().depth == depth) {
        Owner closed = frames.back().owner;
        frames.pop_back();
        if (closed == Owner::kProbe) probeDone = true;
        if (closed == Owner::kLookupWmi) lookupRegistry = true;
      }
      --depth;
      continue;
    }
    if (site == "Sleep") {
      call.owner = Owner::kPause;
    } else if (site == "CoInitializeEx") {
      if (depth == 0) {
        call.owner = Owner::kDispatcherInit;
        probeDone = false;
      } else {
        const std::string next = n + 1 < lines.size() ? lines[n + 1] : "";
        Owner owner;
        if (StartsWith(next, "CoCreateInstance({4590F811")) {
          owner = Owner::kLookupWmi;
          lookupStart = calls.size();
          lookupForEntry = !calls.empty() && frames.empty() &&
                           StartsWith(calls.back().line, "RegCreateKeyExW(HKEY_LOCAL_MACHINE") &&
                           Holds(calls.back().line, "0x20006");
        } else if (StartsWith(next, "CoCreateInstance({00021401")) {
          owner = Owner::kShellLink;
        } else {
          owner = probeDone ? Owner::kTaskWalk : Owner::kProbe;
        }
        // The owner's initialisation: its failure only skips what it guards.
        call.owner = owner == Owner::kProbe || owner == Owner::kTaskWalk ? Owner::kGdfLoad : owner;
        call.inTaskWalk = owner == Owner::kTaskWalk;
        if (InitSucceeded(line)) frames.push_back({owner, depth + 1, false});
      }
      if (InitSucceeded(line)) ++depth;
      calls.push_back(call);
      continue;
    } else if (lookupRegistry) {
      call.owner = Owner::kLookupRegistry;
    } else if (depth == 0) {
      call.owner = Owner::kPrelude;
    } else if (frames.empty()) {
      call.owner = site == "CoCreateInstance" && Holds(line, "{9A5EA990") ? Owner::kDispatcher
                                                                           : Owner::kRoute;
    } else {
      Frame& frame = frames.back();
      if (frame.owner == Owner::kProbe || frame.owner == Owner::kTaskWalk) {
        call.owner = frame.loaded ? frame.owner : Owner::kGdfLoad;
        // The load ends with the query for the document node.
        if (StartsWith(line, "IXMLDOMDocument::QueryInterface(") && Holds(line, "{2933BF80")) {
          frame.loaded = true;
        }
        if (frame.owner == Owner::kTaskWalk &&
            (site == "SHGetFolderPathW" || site == "StringFromGUID2" ||
             site == "SHCreateDirectoryExW")) {
          call.owner = Owner::kTaskStore;
        }
      } else {
        call.owner = frame.owner;
      }
    }
    call.inTaskWalk = taskWalk;
    calls.push_back(call);
  }
  if (lookupRegistry) closeLookup();
  return calls;
}

struct Situation {
  standin::Edition edition;
  Scenario scenario;
};

// The exit status that a failure of `call` leads to, from the run's rules:
// the removal before an installation is dropped; a dispatcher stops on a
// failed initialisation or probe; a creation that yields nothing passes the
// work to the next mechanism; the mechanism's mandatory steps are final; the
// results of the pause, the proxy blanket, directory creation, the shell
// link writer, folder and key deletion, GUID creation and the second value
// write are not examined; a failing task shortcut decides the installation
// here, since every task of these GDFs is the primary one or the last of
// its group; a lookup that finds nothing fails its caller.
Expect ExpectedExit(const Call& call, standin::FaultKind kind) {
  const std::string& site = call.site;
  const bool noInterface = kind == standin::FaultKind::kNoInterface;
  if (call.owner == Owner::kPrelude) {
    // The command line's defaults: what the run becomes without a current
    // directory, a joined module path or a split command line is not settled.
    if (site == "GetCommandLineW") return Expect::kZero;
    return Expect::kZeroOrOne;
  }
  if (!call.finalOperation) return Expect::kZero;  // the dropped removal
  switch (call.owner) {
    case Owner::kPause:
      return Expect::kZero;
    case Owner::kDispatcherInit:
      return Expect::kOne;
    case Owner::kDispatcher:
      // Another mechanism takes the work; on this machine it succeeds too.
      return Expect::kZero;
    case Owner::kGdfLoad:
      if (site == "CoInitializeEx" || site == "FreeLibrary") return Expect::kZero;
      return Expect::kOne;
    case Owner::kProbe:
      // A selection that succeeds without a node finds no primary task: the
      // IGameExplorer route takes the game, and succeeds.
      return noInterface ? Expect::kZero : Expect::kOne;
    case Owner::kTaskWalk:
      // A selection that runs out of memory fails the walk; otherwise a
      // selection or attribute that cannot be read reads as absent.
      if (kind == standin::FaultKind::kOutOfMemory && call.selectionQuery) return Expect::kOne;
      return Expect::kZero;
    case Owner::kTaskStore:
      if (site == "SHCreateDirectoryExW") return Expect::kZero;
      return Expect::kOne;
    case Owner::kShellLink:
      return Expect::kZero;
    case Owner::kLookupWmi: {
      if (site == "CoSetProxyBlanket") return Expect::kZero;
      // WMI misses the game; the registry knows it only where the clean
      // lookup found it there.
      bool lost = call.lookupFoundByWmi;
      if (!lost || call.lookupForEntry) return Expect::kZero;
      return Expect::kOne;
    }
    case Owner::kLookupRegistry: {
      // A scan that finds nothing looks again, so one failing step inside it
      // loses nothing; an upgrade key that does not open is not scanned.
      bool lost = call.lookupFoundByRegistry && site == "RegCreateKeyExW" &&
                  Holds(call.line, "(HKEY_LOCAL_MACHINE");
      if (!lost || call.lookupForEntry) return Expect::kZero;
      return Expect::kOne;
    }
    case Owner::kRoute:
      if (site == "SHFileOperationW" || site == "SHDeleteKeyW" || site == "CoCreateGuid" ||
          site == "RegCloseKey") {
        return Expect::kZero;
      }
      if (site == "RegSetValueExW") {
        // Without its module path the entry is found by no task.
        return Holds(call.line, "GDFBinaryPath") ? Expect::kOne : Expect::kZero;
      }
      return Expect::kOne;
    case Owner::kPrelude:
      break;
  }
  return Expect::kZeroOrOne;
}

const char* ScenarioName(Scenario scenario) {
  switch (scenario) {
    case Scenario::kInstallPrimary: return "InstallPrimary";
    case Scenario::kInstallNoPrimary: return "InstallNoPrimary";
    case Scenario::kRemovePrimary: return "RemovePrimary";
    case Scenario::kRemoveNoPrimary: return "RemoveNoPrimary";
  }
  return "";
}

const char* KindName(standin::FaultKind kind) {
  switch (kind) {
    case standin::FaultKind::kFail: return "fail";
    case standin::FaultKind::kNoInterface: return "no interface";
    case standin::FaultKind::kOutOfMemory: return "out of memory";
  }
  return "";
}

struct Counters {
  long objects, bstrs, blocks, keys, modules;
};
Counters ReadCounters() {
  return {standin::LiveObjectCount(), standin::LiveBstrCount(), standin::LiveGlobalBlockCount(),
          standin::LiveRegistryHandleCount(), standin::LiveModuleCount()};
}

// What one run left: its exit status, the balance of its COM
// initialisations as its calls show it, its platform calls.
struct RunRecord {
  int exitStatus = -1;
  int unbalancedInits = 0;  // successful initialisations minus uninitialisations
  std::vector<std::string> lines;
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
    std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm"
                          : tmp && *tmp               ? tmp
                                                      : "/tmp";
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
    ok_ = gdf_fixture::WriteModuleAt(u"C:\\Games\\Sweep\\game_gdf.dll",
                                     HasPrimary(situation.scenario) ? kPrimaryGdf : kNoPrimaryGdf);
    if (ok_ && IsRemoval(situation.scenario)) {
      fs::current_path(template_ + "/drive_c/Games/Sweep");
      ok_ = RunTool(false) == 0;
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
  // the faults once the copy is in use.
  template <typename Arm>
  RunRecord Run(Arm arm) {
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
      record.exitStatus = RunTool(IsRemoval(situation_.scenario));
      record.lines = trace.Lines();
    }
    for (const std::string& line : record.lines) {
      if (StartsWith(line, "CoInitializeEx(") && InitSucceeded(line)) ++record.unbalancedInits;
      if (StartsWith(line, "CoUninitialize(")) --record.unbalancedInits;
    }
    fs::current_path(previousDirectory_);
    standin::UseMachineFolder(previousMachine_);
    return record;
  }

 private:
  static int RunTool(bool removeOnly) {
    std::vector<std::string> arguments = {"quorvane.exe"};
    if (removeOnly) arguments.push_back("-remove");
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

class FaultSweep : public testing::TestWithParam<Situation> {};

TEST_P(FaultSweep, EveryFailureIsBalancedAndDecidesAsItShould) {
  const Situation situation = GetParam();
  SweepMachine machine(situation);
  ASSERT_TRUE(machine.ok());
  const Counters cleanBefore = ReadCounters();
  RunRecord clean = machine.Run([] {});
  const Counters cleanAfter = ReadCounters();
  ASSERT_EQ(clean.exitStatus, 0) << "the clean run fails";
  ASSERT_EQ(clean.unbalancedInits, 0);
  ASSERT_EQ(standin::ComInitCount(), 0);
  ASSERT_EQ(std::tie(cleanAfter.objects, cleanAfter.bstrs, cleanAfter.blocks, cleanAfter.keys,
                     cleanAfter.modules),
            std::tie(cleanBefore.objects, cleanBefore.bstrs, cleanBefore.blocks, cleanBefore.keys,
                     cleanBefore.modules))
      << "the clean run leaks";
  const std::vector<Call> calls = TagCalls(clean.lines, IsRemoval(situation.scenario));

  // Each site's calls in order; a call's place is that of its trace line.
  std::map<std::string, std::vector<const Call*>> bySite;
  for (const Call& call : calls) bySite[call.site].push_back(&call);

  int injections = 0;
  for (const auto& entry : bySite) {
    const std::string& site = entry.first;
    const std::vector<const Call*>& occurrences = entry.second;
    std::vector<standin::FaultKind> kinds;
    if (kAllocations.count(site)) {
      kinds = {standin::FaultKind::kOutOfMemory};
    } else {
      kinds = {standin::FaultKind::kFail};
      if (kCreations.count(site)) kinds.push_back(standin::FaultKind::kNoInterface);
    }
    // Every call of a site called a few times; of the others, the first and
    // last call of each place with its own expectation.
    std::set<std::size_t> chosen;
    std::map<std::pair<int, int>, std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
      if (occurrences.size() <= 4) {
        chosen.insert(i);
        continue;
      }
      const Call& call = *occurrences[i];
      std::pair<int, int> key(static_cast<int>(call.owner) * 2 + (call.finalOperation ? 1 : 0),
                              static_cast<int>(ExpectedExit(call, kinds[0])));
      auto found = groups.find(key);
      if (found == groups.end()) groups[key] = {i, i};
      else found->second.second = i;
    }
    for (const auto& [key, range] : groups) {
      chosen.insert(range.first);
      chosen.insert(range.second);
    }

    for (std::size_t index : chosen) {
      const Call& call = *occurrences[index];
      for (standin::FaultKind kind : kinds) {
        const int skip = static_cast<int>(index);
        const Counters before = ReadCounters();
        RunRecord run = machine.Run([&] {
          if (kind == standin::FaultKind::kNoInterface) {
            standin::InjectNoInterface(site, 1, skip);
          } else if (kind == standin::FaultKind::kOutOfMemory) {
            standin::InjectOutOfMemory(site, 1, skip);
          } else {
            HRESULT result = site == "CoInitializeEx"        ? RPC_E_CHANGED_MODE
                             : StartsWith(site, "Reg") ||
                                       StartsWith(site, "SH")  ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
                                                               : E_FAIL;
            standin::InjectFault(site, result, 1, skip);
          }
        });
        ++injections;
        if (site == "FreeLibrary") FreeModulesLeftLoaded(run.lines);
        const bool notTaken = StillArmed(site, skip);
        standin::ClearFaults();
        const std::string where = site + " call " + std::to_string(index) + " (" + KindName(kind) +
                                  "): " + call.line;
        EXPECT_FALSE(notTaken) << "the fault was never taken: " << where;
        const Counters after = ReadCounters();
        EXPECT_EQ(standin::ComInitCount(), 0) << where;
        EXPECT_EQ(run.unbalancedInits, 0) << "CoInitializeEx and CoUninitialize unbalanced: " << where;
        EXPECT_EQ(after.objects, before.objects) << "COM object leaked: " << where;
        EXPECT_EQ(after.bstrs, before.bstrs) << "BSTR leaked: " << where;
        EXPECT_EQ(after.blocks, before.blocks) << "memory block leaked: " << where;
        // A failed close or free leaves its handle or module: the platform's doing.
        EXPECT_EQ(after.keys, before.keys + (site == "RegCloseKey" ? 1 : 0))
            << "registry handle left open: " << where;
        EXPECT_EQ(after.modules, before.modules) << "module left loaded: " << where;
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << where;
        switch (ExpectedExit(call, kind)) {
          case Expect::kZero:
            EXPECT_EQ(run.exitStatus, 0) << where;
            break;
          case Expect::kOne:
            EXPECT_EQ(run.exitStatus, 1) << where;
            break;
          case Expect::kZeroOrOne:
            break;
        }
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
