// Hostile GDFs and modules, each run through a whole installation (the tool's
// run sequence on a fresh simulated machine, without the pause) in a child
// process of its own: a crash shows as the child's death, a leak in the
// stand-in's counters (and, under AddressSanitizer, in a leak check), and the
// memory a case takes as the growth of the child's peak resident set.  Work
// is bounded by the DOM's limits, not timed: a hang is the test's timeout.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "entry/run.h"
#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/gameux/game_registrations.h"
#include "standin/loader/module_count.h"
#include "standin/process/command_line.h"
#include "standin/shell/lnk_file.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/trace_log.h"
#include "tools/gdfpack/pack/pe_writer.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ASAN 1
#endif
#ifdef HOSTILE_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;

// The text of the file that no GDF may ever reach.
constexpr char kMarker[] = "QUORVANE-SECRET-MARKER-5d1c";

constexpr long kMegabyte = 1024;  // ru_maxrss counts kilobytes

#ifdef HOSTILE_ASAN
// AddressSanitizer keeps freed memory in quarantine (256 MB by default) and
// adds its shadow memory: the peak grows by up to that much more, whatever
// the input.  Unbounded growth (gigabytes) still shows.
constexpr long kAllocatorSlackKb = 384 * kMegabyte;
#else
constexpr long kAllocatorSlackKb = 0;
#endif

// What a child reports back.  Plain data: it crosses a pipe.
struct Outcome {
  int exitStatus = -1;
  long rssGrowthKb = 0;
  bool registered = false;
  long shortcuts = 0;
  char failures[4096] = {};
};

void Fail(Outcome* outcome, const std::string& what) {
  std::size_t used = std::strlen(outcome->failures);
  std::snprintf(outcome->failures + used, sizeof outcome->failures - used, "%s; ", what.c_str());
}

void Expect(Outcome* outcome, bool condition, const std::string& what) {
  if (!condition) Fail(outcome, what);
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs `body` in a child process and returns what it reported; the child's
// death or a stuck pipe becomes a failure.
Outcome InChild(const std::function<void(Outcome*)>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    Outcome outcome;
    Fail(&outcome, "no pipe");
    return outcome;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    static Outcome outcome;  // not on the stack: the body may need it deep
    try {
      body(&outcome);
    } catch (const std::exception& error) {
      Fail(&outcome, std::string("exception: ") + error.what());
    }
#ifdef HOSTILE_ASAN
    if (__lsan_do_recoverable_leak_check() != 0) Fail(&outcome, "LeakSanitizer found leaks");
#endif
    const char* at = reinterpret_cast<const char*>(&outcome);
    std::size_t left = sizeof outcome;
    while (left > 0) {
      const ssize_t written = write(pipeFds[1], at, left);
      if (written <= 0) _exit(3);
      at += written;
      left -= static_cast<std::size_t>(written);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  Outcome outcome;
  char* at = reinterpret_cast<char*>(&outcome);
  std::size_t got = 0;
  while (got < sizeof outcome) {
    const ssize_t n = read(pipeFds[0], at + got, sizeof outcome - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != sizeof outcome) {
    outcome = Outcome();
    Fail(&outcome,
         WIFSIGNALED(status)
             ? "the child died of signal " + std::to_string(WTERMSIG(status))
             : "the child ended without a report, status " + std::to_string(WEXITSTATUS(status)));
  }
  return outcome;
}

// A host folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-hostile-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Whether `text` appears in any file below `folder`, or in `extraFile`, as
// UTF-8 or as UTF-16LE.
bool AppearsBelow(const std::string& folder, const std::string& extraFile, std::string_view text) {
  std::string wide;
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  auto holds = [&](const fs::path& file) {
    const std::string bytes = ReadFile(file);
    return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
  };
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file() && holds(entry.path())) return true;
  }
  return !extraFile.empty() && holds(extraFile);
}

// The shortcuts below the machine's game task folders, by their path under
// GameExplorer\{ID}\ ("SupportTasks/7/Name.lnk"), each as its target and
// arguments ("target | arguments").
std::map<std::string, std::string> Shortcuts() {
  std::map<std::string, std::string> found;
  const fs::path root = standin::DriveCFolder() + "/ProgramData/Microsoft/Windows/GameExplorer";
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = entry.path().lexically_relative(root);
    std::string key;
    for (auto part = std::next(relative.begin()); part != relative.end(); ++part) {
      if (!key.empty()) key += '/';
      key += part->string();
    }
    standin::ShellLinkData link;
    std::string description = "(not a shell link)";
    if (standin::ReadShellLink(ReadFile(entry.path()), &link)) {
      description = standin::Utf16ToUtf8(link.target) + " | " +
                    (link.arguments ? standin::Utf16ToUtf8(*link.arguments) : "-");
    }
    found[key] = description;
  }
  return found;
}

struct RunOptions {
  standin::Edition edition = standin::Edition::kVista;  // IGameExplorer, then our shortcuts
  // Checks of the case's own, made in the child after the run.
  std::function<void(Outcome*, const std::string& tracePath)> after;
};

// Installs the module at `gameFolder`/game_gdf.dll as a game's installer
// runs the tool (no arguments, the game's folder current), on a fresh
// machine, in a child process.
Outcome Install(const std::string& gameFolder, const RunOptions& options = RunOptions()) {
  return InChild([&](Outcome* outcome) {
    standin::MachineSettings settings;
    settings.edition = options.edition;
    settings.skipPause = true;
    standin::ScopedTestMachine machine(settings);
    testing_support::TraceLog trace;
    if (chdir(gameFolder.c_str()) != 0) {
      Fail(outcome, "cannot enter the game folder");
      return;
    }
    if (standin::ComInitCount() != 0) Fail(outcome, "COM initialised before the run");
    const testing_support::PlatformBalance balance;

    std::string program = "quorvane.exe";
    char* argv[] = {program.data()};
    standin::SetProcessArguments(1, argv);
    const long before = PeakRssKb();
    outcome->exitStatus = RunQuorvane();
    outcome->rssGrowthKb = PeakRssKb() - before;

    const std::string leaks = balance.Leaks();
    Expect(outcome, leaks.empty(), leaks);

    const std::u16string modulePath = standin::HostToWindowsPath(gameFolder) + u"\\game_gdf.dll";
    outcome->registered = standin::FindGameRegistration(modulePath).has_value();
    outcome->shortcuts = static_cast<long>(Shortcuts().size());
    if (options.after) options.after(outcome, trace.path());
  });
}

// --- GDFs -------------------------------------------------------------------

struct GdfParts {
  std::string doctype;
  std::string name = "Lanterns of Ostry";
  std::string support = "<Task index=\"0\" name=\"Manual\"><FileTask path=\"manual.txt\"/></Task>";
  std::string extended;  // more content inside ExtendedProperties
};

GdfParts WithDoctype(std::string doctype) {
  GdfParts parts;
  parts.doctype = std::move(doctype);
  return parts;
}

std::string Gdf(const GdfParts& parts) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + parts.doctype +
         "<GameDefinitionFile xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">"
         "<GameDefinition gameID=\"{6C6F8E5B-1D4A-4B8E-9F3C-2A7D5E9B0C14}\">"
         "<Name>" +
         parts.name + "</Name><ExtendedProperties>" + parts.extended +
         "<GameTasks><Play><Primary><FileTask path=\"ostry.exe\" arguments=\"-play\"/></Primary>"
         "</Play><Support>" +
         parts.support +
         "</Support></GameTasks>"
         "</ExtendedProperties></GameDefinition></GameDefinitionFile>";
}

// One hostile case for a whole installation.
struct GdfCase {
  const char* what;
  std::string gdf;
  int exitStatus;  // 0: installed as a good GDF is; 1: refused
};

// Runs each case and checks the installation's result: a refused GDF leaves
// no registration and no shortcut; an accepted one is registered with the
// primary task's and the manual's shortcuts.
void RunCases(const std::vector<GdfCase>& cases, long rssBoundKb,
              const RunOptions& options = RunOptions()) {
  for (const GdfCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder game;
    ASSERT_TRUE(gdf_fixture::WriteModule(game.path() + "/game_gdf.dll", c.gdf));
    const Outcome outcome = Install(game.path(), options);
    EXPECT_STREQ(outcome.failures, "");
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.registered, c.exitStatus == 0);
    EXPECT_EQ(outcome.shortcuts, c.exitStatus == 0 ? 2 : 0);
    std::printf("  %s: exit status %d, peak resident set +%ld MB\n", c.what, outcome.exitStatus,
                outcome.rssGrowthKb / kMegabyte);
    EXPECT_LT(outcome.rssGrowthKb, rssBoundKb + kAllocatorSlackKb)
        << "peak resident set grew by " << outcome.rssGrowthKb / kMegabyte << " MB";
  }
}

std::string Repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Ten levels of ten references each: 10^9 copies of "lol" when expanded.
std::string LaughDeclarations() {
  std::string declarations = "<!ENTITY lol0 \"lol\">";
  for (int level = 1; level <= 9; ++level) {
    declarations += "<!ENTITY lol" + std::to_string(level) + " \"" +
                    Repeat("&lol" + std::to_string(level - 1) + ";", 10) + "\">";
  }
  return declarations;
}

TEST(HostileGdf, EntityExpansionIsBounded) {
  const std::string laughs = "<!DOCTYPE GameDefinitionFile [" + LaughDeclarations() + "]>";
  GdfParts inName = WithDoctype(laughs);
  inName.name = "&lol9;";
  GdfParts inAttribute = WithDoctype(laughs);
  inAttribute.support = "<Task index=\"0\" name=\"&lol9;\"><FileTask path=\"m.txt\"/></Task>";
  GdfParts inDefault = WithDoctype("<!DOCTYPE GameDefinitionFile [" + LaughDeclarations() +
                                   "<!ATTLIST Task name CDATA \"&lol9;\">]>");
  GdfParts parameters =
      WithDoctype("<!DOCTYPE GameDefinitionFile [<!ENTITY % p0 \"<!ENTITY x0 'lol'>\">" +
                  Repeat("%p0;", 200000) + "]>");
  // A large entity, referenced many times: 100 000 x 100 000 bytes.
  GdfParts quadratic = WithDoctype("<!DOCTYPE GameDefinitionFile [<!ENTITY big \"" +
                                   std::string(100000, 'a') + "\">]>");
  quadratic.name = Repeat("&big;", 100000);
  GdfParts unused = WithDoctype(laughs);  // declared, never referenced: nothing is expanded
  RunCases(
      {
          {"billion laughs in element text", Gdf(inName), 1},
          {"billion laughs in an attribute value", Gdf(inAttribute), 1},
          {"billion laughs as an attribute default", Gdf(inDefault), 1},
          {"quadratic blowup", Gdf(quadratic), 1},
          {"200 000 parameter entity references", Gdf(parameters), 1},
          {"entities declared but never referenced", Gdf(unused), 0},
      },
      100 * kMegabyte);
}

// A file with the marker, and a TCP listener, that hostile GDFs name.
class OutsideWorld {
 public:
  OutsideWorld() {
    secret_ = folder_.path() + "/secret.txt";
    WriteFile(secret_, std::string(kMarker) + "\n");
    WriteFile(folder_.path() + "/secret.dtd", std::string("<!ENTITY leak \"") + kMarker +
                                                  "\"><!ENTITY % pleak \"" + kMarker + "\">");
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(notify_, secret_.c_str(), IN_OPEN | IN_ACCESS);
    inotify_add_watch(notify_, (folder_.path() + "/secret.dtd").c_str(), IN_OPEN | IN_ACCESS);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  OutsideWorld(const OutsideWorld&) = delete;
  OutsideWorld& operator=(const OutsideWorld&) = delete;
  ~OutsideWorld() {
    close(notify_);
    close(listener_);
  }

  bool ready() const { return notify_ >= 0 && listener_ >= 0 && port_ != 0; }
  std::string fileUrl(const char* name) const { return "file://" + folder_.path() + "/" + name; }
  std::string path(const char* name) const { return folder_.path() + "/" + name; }
  std::string httpUrl(const char* name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

  // Whether either file was opened or read since the last call.
  bool FilesTouched() {
    char buffer[4096];
    bool touched = false;
    while (read(notify_, buffer, sizeof buffer) > 0) touched = true;
    return touched;
  }
  // Whether any connection reached the listener since the last call.
  bool Connected() {
    bool connected = false;
    for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      close(fd);
      connected = true;
    }
    return connected;
  }

 private:
  TempFolder folder_;
  std::string secret_;
  int notify_ = -1;
  int listener_ = -1;
  unsigned port_ = 0;
};

TEST(HostileGdf, NothingOutsideTheDocumentIsRead) {
  OutsideWorld world;
  ASSERT_TRUE(world.ready());
  auto entity = [](const std::string& declaration, const std::string& name) {
    GdfParts parts = WithDoctype("<!DOCTYPE GameDefinitionFile [" + declaration + "]>");
    parts.name = name;
    return Gdf(parts);
  };
  auto doctype = [](const std::string& text) { return Gdf(WithDoctype(text)); };
  auto extended = [](const std::string& text) {
    GdfParts parts;
    parts.extended = text;
    return Gdf(parts);
  };
  GdfParts dtdEntity =
      WithDoctype("<!DOCTYPE GameDefinitionFile SYSTEM \"" + world.fileUrl("secret.dtd") + "\">");
  dtdEntity.name = "&leak;";
  const std::string fromDtd = Gdf(dtdEntity);
  const std::vector<GdfCase> cases = {
      {"external entity, file by path",
       entity("<!ENTITY e SYSTEM \"" + world.path("secret.txt") + "\">", "&e;"), 1},
      {"external entity, file URL",
       entity("<!ENTITY e SYSTEM \"" + world.fileUrl("secret.txt") + "\">", "&e;"), 1},
      {"external entity, HTTP URL",
       entity("<!ENTITY e SYSTEM \"" + world.httpUrl("secret.txt") + "\">", "&e;"), 1},
      {"external entity, HTTP URL, in an attribute",
       entity("<!ENTITY e SYSTEM \"" + world.httpUrl("a") + "\"><!ATTLIST Name n CDATA \"&e;\">",
              "x"),
       1},
      {"external parameter entity, file",
       entity("<!ENTITY % p SYSTEM \"" + world.fileUrl("secret.dtd") + "\"> %p;", "&leak;"), 1},
      {"external parameter entity, HTTP URL",
       entity("<!ENTITY % p SYSTEM \"" + world.httpUrl("secret.dtd") + "\"> %p;", "x"), 1},
      {"external DTD, file",
       doctype("<!DOCTYPE GameDefinitionFile SYSTEM \"" + world.fileUrl("secret.dtd") + "\">"), 0},
      {"external DTD, HTTP URL",
       doctype("<!DOCTYPE GameDefinitionFile PUBLIC \"-//Q//X//EN\" \"" + world.httpUrl("x.dtd") +
               "\">"),
       0},
      {"entity from an external DTD", fromDtd, 1},
      {"external entities declared, never referenced",
       entity("<!ENTITY e SYSTEM \"" + world.fileUrl("secret.txt") + "\"><!ENTITY h SYSTEM \"" +
                  world.httpUrl("h") + "\"><!ENTITY u SYSTEM \"" + world.fileUrl("secret.txt") +
                  "\" NDATA txt><!NOTATION txt SYSTEM \"text/plain\">",
              "Lanterns"),
       0},
      {"XInclude of the file",
       extended("<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"" +
                world.fileUrl("secret.txt") + "\" parse=\"text\"/>"),
       0},
      {"style sheet instruction",
       doctype("<?xml-stylesheet type=\"text/xsl\" href=\"" + world.httpUrl("s.xsl") + "\"?>"), 0},
  };
  RunOptions options;
  options.after = [](Outcome* outcome, const std::string& trace) {
    Expect(outcome, !AppearsBelow(standin::MachineFolder(), trace, kMarker),
           "the secret reached the machine or the trace");
  };
  for (const GdfCase& c : cases) {
    RunCases({c}, 100 * kMegabyte, options);
    EXPECT_FALSE(world.FilesTouched()) << c.what << ": a file outside the document was opened";
    EXPECT_FALSE(world.Connected()) << c.what << ": a connection was made";
  }
}

TEST(HostileGdf, DeepNestingFailsCleanly) {
  GdfParts closed;
  closed.extended = Repeat("<x>", 100000) + Repeat("</x>", 100000);
  GdfParts open;
  open.extended = Repeat("<x>", 100000);
  // Wide rather than deep.  libxml2 (2.9) takes time quadratic in the number
  // of attributes of one element, so this stays at 10 000.
  GdfParts attributes;
  for (int i = 0; i < 10000; ++i) attributes.extended += " a" + std::to_string(i) + "=\"v\"";
  attributes.extended = "<x" + attributes.extended + "/>";
  RunCases(
      {
          {"100 000 nested elements", Gdf(closed), 1},
          {"100 000 nested elements, never closed", Gdf(open), 1},
          {"10 000 attributes on one element", Gdf(attributes), 0},
      },
      100 * kMegabyte);
}

// An attribute of several megabytes: the task's arguments are its first 255
// characters, as for any value longer than the attribute buffer.
TEST(HostileGdf, HugeAttributeValueIsCut) {
  struct Case {
    const char* what;
    std::size_t size;
    int exitStatus;
  } cases[] = {
      {"9 MB", 9u << 20, 0},
      // libxml2 refuses any single text or attribute value beyond
      // 10 000 000 bytes: such a GDF does not load.
      {"10 MB", 10u << 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder game;
    std::string value(c.size, 'v');
    for (std::size_t i = 0; i < value.size(); i += 64)
      value[i] = static_cast<char>('a' + (i / 64) % 26);
    GdfParts parts;
    parts.support = "<Task index=\"3\" name=\"Manual\"><FileTask path=\"manual.txt\" arguments=\"" +
                    value + "\"/></Task>";
    ASSERT_TRUE(gdf_fixture::WriteModule(game.path() + "/game_gdf.dll", Gdf(parts)));
    const std::string expected = value.substr(0, 255);
    value = std::string();
    RunOptions options;
    options.after = [&](Outcome* outcome, const std::string&) {
      if (outcome->exitStatus != 0) return;
      const auto shortcuts = Shortcuts();
      const auto manual = shortcuts.find("SupportTasks/3/Manual.lnk");
      Expect(outcome, manual != shortcuts.end(), "no shortcut for the task");
      if (manual != shortcuts.end()) {
        Expect(
            outcome,
            manual->second.size() > expected.size() &&
                manual->second.compare(manual->second.size() - expected.size(), expected.size(),
                                       expected) == 0 &&
                manual->second.compare(manual->second.size() - expected.size() - 3, 3, " | ") == 0,
            "arguments not cut to 255 characters: " + manual->second.substr(0, 80));
      }
    };
    const Outcome outcome = Install(game.path(), options);
    EXPECT_STREQ(outcome.failures, "");
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.registered, c.exitStatus == 0);
    EXPECT_EQ(outcome.shortcuts, c.exitStatus == 0 ? 2 : 0);
    std::printf("  %s attribute: exit status %d, peak resident set +%ld MB\n", c.what,
                outcome.exitStatus, outcome.rssGrowthKb / kMegabyte);
    EXPECT_LT(outcome.rssGrowthKb, 200 * kMegabyte + kAllocatorSlackKb)
        << "peak resident set grew by " << outcome.rssGrowthKb / kMegabyte << " MB";
  }
}

// Invalid text, in UTF-8 and in UTF-16: the DOM refuses the document.  Each
// table has a valid control row, so that the refusal is the bad text's.
TEST(HostileGdf, InvalidTextFailsCleanly) {
  auto utf8 = [](const std::string& name) {
    GdfParts parts;
    parts.name = name;
    return Gdf(parts);
  };
  // UTF-16LE with a byte order mark; `name` units are put in as they are.
  auto utf16 = [](const std::u16string& name, bool dropLastByte = false) {
    GdfParts parts;
    parts.name = "@NAME@";
    std::string ascii = Gdf(parts);
    ascii.replace(ascii.find("utf-8"), 5, "UTF-16");
    std::u16string units;
    const std::size_t at = ascii.find("@NAME@");
    for (char c : ascii.substr(0, at)) units += static_cast<char16_t>(c);
    units += name;
    for (char c : ascii.substr(at + 6)) units += static_cast<char16_t>(c);
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : units) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    if (dropLastByte) bytes.pop_back();
    return bytes;
  };
  RunCases(
      {
          {"UTF-8, valid (control)", utf8("Lanterns \xC3\xA9 \xF0\x9F\x8F\xAE"), 0},
          {"UTF-8, byte 0xFF", utf8("Lanterns \xFF"), 1},
          {"UTF-8, a continuation byte alone", utf8("Lanterns \x80"), 1},
          {"UTF-8, overlong '/'", utf8("Lanterns \xC0\xAF"), 1},
          {"UTF-8, encoded surrogate", utf8("Lanterns \xED\xA0\x80"), 1},
          {"UTF-8, beyond U+10FFFF", utf8("Lanterns \xF4\x90\x80\x80"), 1},
          {"UTF-8, sequence cut short", utf8("Lanterns \xE2\x82"), 1},
          {"UTF-16, valid (control)", utf16(u"Lanterns \u00e9 \U0001F3EE"), 0},
          {"UTF-16, high surrogate alone", utf16(u"Lanterns \xD800 x"), 1},
          {"UTF-16, low surrogate alone", utf16(u"Lanterns \xDC00 x"), 1},
          {"UTF-16, surrogates reversed", utf16(u"Lanterns \xDC00\xD800"), 1},
          {"UTF-16, odd byte count", utf16(u"Lanterns", true), 1},
      },
      100 * kMegabyte);
}

// 100 000 support tasks, each with an index of its own.  Every one is
// walked (its name, index, file task and URL task read); every 10 000th and
// the last carry a file task and get a shortcut in SupportTasks\<index>,
// named after the task, besides the primary play task's.  The others have
// neither kind of task: no shortcut, and a non-negative result.  (A shortcut
// for every task would make this a test of the shortcut store's speed, which
// is linear but slow: each shortcut looks the game up again.)
TEST(HostileGdf, HundredThousandSupportTasks) {
  constexpr int kTasks = 100000;
  GdfParts parts;
  parts.support.clear();
  for (int i = 0; i < kTasks; ++i) {
    const std::string n = std::to_string(i);
    parts.support += "<Task index=\"" + n + "\" name=\"Task " + n + "\">";
    if (i % 10000 == 0 || i == kTasks - 1) {
      parts.support += "<FileTask path=\"tools\\t" + n + ".exe\"/>";
    }
    parts.support += "</Task>";
  }
  TempFolder game;
  ASSERT_TRUE(gdf_fixture::WriteModule(game.path() + "/game_gdf.dll", Gdf(parts)));
  const std::string install = standin::Utf16ToUtf8(standin::HostToWindowsPath(game.path())) + "\\";
  RunOptions options;
  options.after = [&](Outcome* outcome, const std::string&) {
    const auto shortcuts = Shortcuts();
    const std::pair<std::string, std::string> spots[] = {
        {"PlayTasks/0/Play.lnk", install + "ostry.exe | -play"},
        {"SupportTasks/0/Task 0.lnk", install + "tools\\t0.exe | "},
        {"SupportTasks/50000/Task 50000.lnk", install + "tools\\t50000.exe | "},
        {"SupportTasks/90000/Task 90000.lnk", install + "tools\\t90000.exe | "},
        {"SupportTasks/99999/Task 99999.lnk", install + "tools\\t99999.exe | "},
    };
    for (const auto& [path, description] : spots) {
      const auto found = shortcuts.find(path);
      Expect(outcome, found != shortcuts.end() && found->second == description,
             path + " is " + (found == shortcuts.end() ? "missing" : found->second));
    }
  };
  const Outcome outcome = Install(game.path(), options);
  EXPECT_STREQ(outcome.failures, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(outcome.registered);
  EXPECT_EQ(outcome.shortcuts, 1 + kTasks / 10000 + 1);
  std::printf("  %d support tasks: peak resident set +%ld MB\n", kTasks,
              outcome.rssGrowthKb / kMegabyte);
  EXPECT_LT(outcome.rssGrowthKb, 300 * kMegabyte + kAllocatorSlackKb)
      << "peak resident set grew by " << outcome.rssGrowthKb / kMegabyte << " MB";
}

// --- Modules ----------------------------------------------------------------

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}
void Put32(std::string* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void Put16(std::string* bytes, std::size_t at, std::uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

// Where the parts of a one-resource module built by gdfpack lie, as file
// offsets, found by walking its headers and resource directory.
struct ModuleLayout {
  std::size_t resourceDirectoryEntry;  // the optional header's resource RVA and size
  std::size_t sectionHeader;
  std::size_t tree;  // the resource directory's root
  std::uint32_t treeRva;
  std::size_t typeDirectory, nameDirectory, languageDirectory;  // relative to the tree
  std::size_t dataEntry;                                        // relative to the tree
};

ModuleLayout Layout(const std::string& module) {
  ModuleLayout layout{};
  const std::size_t pe = Get32(module, 0x3C);
  const std::size_t optional = pe + 24;
  const bool is64 = module[optional] == 0x0B && module[optional + 1] == 0x02;
  const std::size_t directories = optional + (is64 ? 112 : 96);
  layout.resourceDirectoryEntry = directories + 2 * 8;
  const std::size_t optionalSize =
      static_cast<std::uint8_t>(module[pe + 20]) | static_cast<std::uint8_t>(module[pe + 21]) << 8;
  layout.sectionHeader = optional + optionalSize;
  layout.tree = Get32(module, layout.sectionHeader + 20);
  layout.treeRva = Get32(module, layout.sectionHeader + 12);
  const std::size_t root = 0;
  layout.typeDirectory = Get32(module, layout.tree + root + 20) & 0x7FFFFFFFu;
  layout.nameDirectory = Get32(module, layout.tree + layout.typeDirectory + 20) & 0x7FFFFFFFu;
  layout.languageDirectory = layout.nameDirectory;
  layout.dataEntry = Get32(module, layout.tree + layout.nameDirectory + 20);
  return layout;
}

struct ModuleCase {
  const char* what;
  std::function<void(std::string*, const ModuleLayout&)> damage;
  int exitStatus;
};

void RunModuleCases(const std::vector<ModuleCase>& cases) {
  const std::string good =
      pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", Gdf(GdfParts())}});
  const ModuleLayout layout = Layout(good);
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string module = good;
    c.damage(&module, layout);
    TempFolder game;
    ASSERT_TRUE(WriteFile(game.path() + "/game_gdf.dll", module));
    const Outcome outcome = Install(game.path());
    EXPECT_STREQ(outcome.failures, "");
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.registered, c.exitStatus == 0);
    EXPECT_EQ(outcome.shortcuts, c.exitStatus == 0 ? 2 : 0);
    EXPECT_LT(outcome.rssGrowthKb, 100 * kMegabyte + kAllocatorSlackKb);
  }
}

TEST(HostileModule, TruncatedModuleFailsCleanly) {
  std::vector<ModuleCase> cases = {
      {"whole (control)", [](std::string*, const ModuleLayout&) {}, 0}};
  const std::string good =
      pe_writer::BuildResourceModule({{u"DATA", u"__GDF_XML", Gdf(GdfParts())}});
  const ModuleLayout layout = Layout(good);
  const std::pair<const char*, std::size_t> cuts[] = {
      {"empty", 0},
      {"DOS header only", 0x40},
      {"in the PE header", 0x50},
      {"in the section table", layout.sectionHeader + 20},
      {"headers only", layout.tree},
      {"in the resource directory", layout.tree + layout.nameDirectory + 4},
      {"at the data entry", layout.tree + layout.dataEntry + 8},
      {"in the GDF's bytes",
       layout.tree + (Get32(good, layout.tree + layout.dataEntry) - layout.treeRva) + 100},
      {"one byte short", good.size() - 1},
  };
  for (const auto& [what, size] : cuts) {
    cases.push_back(
        {what, [size = size](std::string* module, const ModuleLayout&) { module->resize(size); },
         1});
  }
  RunModuleCases(cases);
}

TEST(HostileModule, ResourceDirectoryOutsideTheFileOrLooping) {
  constexpr std::uint32_t kSubdirectory = 0x80000000u;
  RunModuleCases({
      {"unchanged (control)", [](std::string*, const ModuleLayout&) {}, 0},
      {"resource directory RVA beyond the image",
       [](std::string* m, const ModuleLayout& l) {
         Put32(m, l.resourceDirectoryEntry, 0xFFFFF000u);
       },
       1},
      {"root entry's directory beyond the section",
       [&](std::string* m, const ModuleLayout& l) {
         Put32(m, l.tree + 20, kSubdirectory | 0x7FFFFFF0u);
       },
       1},
      {"root entry's name string beyond the section",
       [](std::string* m, const ModuleLayout& l) {
         Put32(m, l.tree + 16, 0x80000000u | 0x7FFFFFF0u);
       },
       1},
      {"root claims 65535 entries",
       [](std::string* m, const ModuleLayout& l) { Put16(m, l.tree + 12, 0xFFFF); }, 1},
      {"type directory points back at the root",
       [&](std::string* m, const ModuleLayout& l) { Put32(m, l.tree + 20, kSubdirectory | 0); }, 1},
      {"name directory points back at the type directory",
       [&](std::string* m, const ModuleLayout& l) {
         Put32(m, l.tree + l.typeDirectory + 20,
               kSubdirectory | static_cast<std::uint32_t>(l.typeDirectory));
       },
       1},
      {"name directory points back at the root",
       [&](std::string* m, const ModuleLayout& l) {
         Put32(m, l.tree + l.typeDirectory + 20, kSubdirectory | 0);
       },
       1},
      {"language entry points at a directory (the root)",
       [&](std::string* m, const ModuleLayout& l) {
         Put32(m, l.tree + l.languageDirectory + 20, kSubdirectory | 0);
       },
       1},
      {"data entry beyond the section",
       [](std::string* m, const ModuleLayout& l) {
         Put32(m, l.tree + l.languageDirectory + 20, 0x7FFFFFF0u);
       },
       1},
      {"data RVA beyond the image",
       [](std::string* m, const ModuleLayout& l) { Put32(m, l.tree + l.dataEntry, 0xFFFFFF00u); },
       1},
      {"data size beyond the file",
       [](std::string* m, const ModuleLayout& l) {
         Put32(m, l.tree + l.dataEntry + 4, 0xFFFFFFF0u);
       },
       1},
      {"data is the resource directory itself",
       [](std::string* m, const ModuleLayout& l) { Put32(m, l.tree + l.dataEntry, l.treeRva); }, 1},
      {"section claims more file data than there is",
       [](std::string* m, const ModuleLayout& l) {
         Put32(m, l.sectionHeader + 16, Get32(*m, l.sectionHeader + 16) + 0x10000);
       },
       1},
  });
}

}  // namespace
