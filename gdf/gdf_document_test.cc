/*
 * Tests the GDF loader, the attribute readers and the primary task probe on module files built for
 * each test, with platform calls that can be made to fail on demand. The base fixture initialises
 * COM once and then takes a balance; a test must release every node it obtains before TearDown
 * compares against it. The attribute fixture adds a loaded document and one selected element,
 * shared by the tests of the two readers. Output variables mostly start with a value the call must
 * change, or must leave alone, so a call that does the wrong thing with them shows up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "gdf/gdf_attribute.h"
#include "gdf/gdf_document.h"
#include "gdf/primary_task.h"
#include "standin/base/unicode.h"
#include "standin/testing/test_controls.h"
#include "tests/testing/gdf_fixture.h"
#include "tests/testing/platform_balance.h"
#include "tools/gdfpack/pack/pe_writer.h"

namespace {

// The probe's path uses no prefixes, yet it has to match here although the elements are in a
// default namespace. The declaration names no encoding, so the same text can also be stored as
// UTF-16.
const char kPrimaryGdf[] =
    "<?xml version=\"1.0\"?>\n"
    "<GameDefinitionFile xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\">\n"
    "  <GameDefinition><ExtendedProperties><GameTasks>\n"
    "    <Play><!-- the main way in --><Primary><FileTask path=\"game.exe\"/></Primary></Play>\n"
    "  </GameTasks></ExtendedProperties></GameDefinition>\n"
    "</GameDefinitionFile>\n";

// Two Primary elements exist, but neither is a child of Play, which holds only a Task. A search
// for Primary anywhere, or anywhere below GameTasks, would wrongly answer true.
const char kMisplacedPrimaryGdf[] =
    "<GameDefinitionFile><GameDefinition><ExtendedProperties><GameTasks>"
    "<Primary/><Support><Primary/></Support><Play><Task/></Play>"
    "</GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>";

// Writes each unit low byte first, after the mark FF FE: '<' (U+003C) becomes 3C 00. The result
// contains zero bytes, so it must be handled by its length and not as a C string.
std::string Utf16WithBom(const std::string& utf8) {
  std::u16string text = standin::Utf8ToUtf16(utf8);
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Each test works on a fresh machine with its modules in C:\Games.
class GdfDocumentTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(standin::DriveCFolder() + "/Games");
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Taken after the initialisation, while TearDown compares before its CoUninitialize, so both
    // see a COM count of one.
    balance_.Reset();
  }
  void TearDown() override {
    balance_.ExpectBalanced();  // the test's own COM initialisation included
    CoUninitialize();
    EXPECT_EQ(standin::ComInitCount(), 0);
  }

  // Writes a module holding `bytes` as resource `type`/`name`; returns its
  // Windows path.
  std::u16string Module(const std::string& file, const std::string& bytes,
                        const char16_t* type = u"DATA", const char16_t* name = u"__GDF_XML") {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode keeps the module's bytes free of newline translation.
    std::ofstream(standin::DriveCFolder() + "/Games/" + file, std::ios::binary)
        << pe_writer::BuildResourceModule({{type, name, bytes}});
    return u"C:\\Games\\" + standin::Utf8ToUtf16(file);
  }

  // Declared before the balance, so it is constructed first and destroyed last.
  standin::ScopedTestMachine machine_;
  testing_support::PlatformBalance balance_;
};

TEST_F(GdfDocumentTest, LoaderFailsCleanlyForEveryUnusableModule) {
  std::ofstream(standin::DriveCFolder() + "/Games/text.dll") << kPrimaryGdf;
  // The cases stop the loader at different stages: the first two at LoadLibraryExW, the next two
  // at FindResourceW, the empty resource at the size check and the malformed text at the stream's
  // Load.
  struct Case {
    const char* what;
    std::u16string path;
  } cases[] = {
      {"missing module", u"C:\\Games\\absent.dll"},
      {"not a module", u"C:\\Games\\text.dll"},
      {"no GDF resource", Module("other.dll", kPrimaryGdf, u"DATA", u"README")},
      {"GDF of another type", Module("xmltype.dll", kPrimaryGdf, u"XML")},
      {"zero bytes", Module("empty.dll", "")},
      {"malformed XML", Module("bad.dll", "<GameDefinitionFile><unclosed></GameDefinitionFile>")},
  };
  for (const Case& c : cases) {
    IXMLDOMNode* slot = nullptr;
    EXPECT_EQ(LoadGdfDocument(&slot, c.path.c_str()), E_FAIL) << c.what;
    EXPECT_EQ(slot, nullptr) << c.what;
    // Starts true, so the false expected below can only come from the probe, which clears the flag
    // before it loads anything.
    bool hasPrimary = true;
    EXPECT_EQ(HasPrimaryPlayTask(c.path.c_str(), &hasPrimary), E_FAIL) << c.what;
    EXPECT_FALSE(hasPrimary) << c.what;
  }
}

// The module is loaded in the one way every edition accepts, XP's
// included, and 32- and 64-bit modules load alike.
TEST_F(GdfDocumentTest, ProbeReadsModulesOfBothMachinesOnEveryEdition) {
  for (standin::Edition edition :
       {standin::Edition::kXp, standin::Edition::kVista, standin::Edition::kWin7}) {
    standin::MachineSettings settings;
    settings.edition = edition;
    standin::ScopedTestMachine machine(settings);
    for (pe_writer::PeMachine arch : {pe_writer::PeMachine::kX86, pe_writer::PeMachine::kX64}) {
      gdf_fixture::ModuleOptions options;
      options.machine = arch;
      ASSERT_TRUE(gdf_fixture::WriteModuleAt(u"C:\\Games\\game_gdf.dll", kPrimaryGdf, options));
      bool hasPrimary = false;
      EXPECT_EQ(HasPrimaryPlayTask(W("C:\\Games\\game_gdf.dll"), &hasPrimary), S_OK)
          << standin::EditionName(edition);
      EXPECT_TRUE(hasPrimary) << standin::EditionName(edition);
    }
  }
}

TEST_F(GdfDocumentTest, FailedLoadReleasesTheNodeAlreadyInTheSlot) {
  std::u16string good = Module("good.dll", kPrimaryGdf);
  IXMLDOMNode* slot = nullptr;
  ASSERT_EQ(LoadGdfDocument(&slot, good.c_str()), S_OK);
  ASSERT_NE(slot, nullptr);
  // The document node is the top of the document, so "//" works from it.
  DOMNodeType type = NODE_INVALID;
  EXPECT_EQ(slot->get_nodeType(&type), S_OK);
  EXPECT_EQ(type, NODE_DOCUMENT);
  // The slot still holds the good document here. The loader releases it before trying the new
  // module, so a failed load never leaves the previous document in place.
  EXPECT_EQ(LoadGdfDocument(&slot, u"C:\\Games\\absent.dll"), E_FAIL);
  EXPECT_EQ(slot, nullptr);  // and TearDown finds no live object
  EXPECT_EQ(LoadGdfDocument(nullptr, good.c_str()), E_INVALIDARG);
}

TEST_F(GdfDocumentTest, ProbeFindsOnlyThePrimaryUnderPlay) {
  struct Case {
    const char* what;
    std::string bytes;
    HRESULT result;
    bool hasPrimary;
  } cases[] = {
      {"UTF-8, default namespace, comment before Primary", kPrimaryGdf, S_OK, true},
      {"UTF-16 with byte order mark", Utf16WithBom(kPrimaryGdf), S_OK, true},
      {"Primary under GameTasks and Support only", kMisplacedPrimaryGdf, S_FALSE, false},
      {"no GameTasks", "<GameDefinitionFile><GameDefinition/></GameDefinitionFile>", S_FALSE,
       false},
  };
  int index = 0;
  for (const Case& c : cases) {
    std::u16string path = Module("probe" + std::to_string(index++) + ".dll", c.bytes);
    // Starts as the opposite of the expected answer, so a probe that leaves the flag unwritten
    // fails in both directions.
    bool hasPrimary = !c.hasPrimary;
    EXPECT_EQ(HasPrimaryPlayTask(path.c_str(), &hasPrimary), c.result) << c.what;
    EXPECT_EQ(hasPrimary, c.hasPrimary) << c.what;
    EXPECT_EQ(standin::ComInitCount(), 1) << c.what;  // the probe balanced its own
  }
  bool flag = false;
  EXPECT_EQ(HasPrimaryPlayTask(nullptr, &flag), E_INVALIDARG);
  EXPECT_EQ(HasPrimaryPlayTask(u"C:\\x.dll", nullptr), E_INVALIDARG);
}

TEST_F(GdfDocumentTest, ProbeReportsAFailedSelectionAsInvalidData) {
  std::u16string path = Module("select.dll", kPrimaryGdf);
  standin::InjectFault("IXMLDOMNode::selectSingleNode", E_FAIL);
  bool hasPrimary = true;
  // The injected E_FAIL must not come through unchanged: from the probe, E_FAIL means that the GDF
  // could not be loaded.
  EXPECT_EQ(HasPrimaryPlayTask(path.c_str(), &hasPrimary), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  EXPECT_FALSE(hasPrimary);
}

TEST_F(GdfDocumentTest, ProbeBalancesComInEveryApartmentState) {
  std::u16string path = Module("com.dll", kPrimaryGdf);
  bool hasPrimary = false;
  // Initialisation refused (another apartment): the probe goes on and does
  // not uninitialise.
  standin::InjectFault("CoInitializeEx", RPC_E_CHANGED_MODE);
  EXPECT_EQ(HasPrimaryPlayTask(path.c_str(), &hasPrimary), S_OK);
  EXPECT_TRUE(hasPrimary);
  // The one left is the fixture's. A probe that uninitialised after its refused initialisation
  // would bring this to zero.
  EXPECT_EQ(standin::ComInitCount(), 1);
  // Called on a thread without COM, it initialises and balances it.
  std::thread([&] {
    bool flag = false;
    EXPECT_EQ(HasPrimaryPlayTask(path.c_str(), &flag), S_OK);
    // The count is per thread: the fixture's initialisation still stands on the test's own thread
    // while this one is back at zero.
    EXPECT_EQ(standin::ComInitCount(), 0);
  }).join();
}

TEST_F(GdfDocumentTest, EveryPlatformFailureWhileLoadingGivesEFailAndLeaksNothing) {
  std::u16string path = Module("faults.dll", kPrimaryGdf);
  // In the order the loader reaches them. At GlobalLock and CreateStreamOnHGlobal the memory block
  // already exists and no stream owns it yet, so the loader has to free it itself.
  const char* sites[] = {"LoadLibraryExW",   "FindResourceW",
                         "LoadResource",     "LockResource",
                         "SizeofResource",   "GlobalAlloc",
                         "GlobalLock",       "CreateStreamOnHGlobal",
                         "CoCreateInstance", "IPersistStreamInit::Load"};
  for (const char* site : sites) {
    // The first pass makes the call fail; the second lets a creation report success but deliver no
    // pointer, which is why the loader tests the pointer as well. Eight sites run once and two run
    // twice, 12 loads in all.
    for (bool noInterface : {false, true}) {
      if (noInterface)
        standin::InjectNoInterface(site);
      else
        standin::InjectFault(site, E_OUTOFMEMORY);
      IXMLDOMNode* slot = nullptr;
      EXPECT_EQ(LoadGdfDocument(&slot, path.c_str()), E_FAIL) << site;
      EXPECT_EQ(slot, nullptr) << site;
      // Cleared on every pass, so that each load meets one fault alone.
      standin::ClearFaults();
      balance_.ExpectBalanced(site);
      if (std::string(site) != "CoCreateInstance" && std::string(site) != "CreateStreamOnHGlobal") {
        break;  // only creations can succeed without an interface
      }
    }
  }
}

class AttributeTest : public GdfDocumentTest {
 protected:
  void SetUp() override {
    GdfDocumentTest::SetUp();
    // The long value has 300 units, against the 255 that fit beside the terminator. The comment
    // ahead of Task is the root element's first child, which a test below relies on.
    std::string gdf = "<GameDefinitionFile><!-- note --><Task name=\"Play\" empty=\"\" long=\"" +
                      std::string(300, 'x') + "\"/></GameDefinitionFile>";
    std::u16string path = Module("attributes.dll", gdf);
    ASSERT_EQ(LoadGdfDocument(&root_, path.c_str()), S_OK);
    ASSERT_EQ(SelectGdfNode(root_, W("//GameDefinitionFile/Task"), &task_), S_OK);
  }
  // Also runs when an ASSERT ended SetUp early, hence the null checks. The nodes must go before
  // the base class compares the balance and ends COM.
  void TearDown() override {
    if (task_) task_->Release();
    if (root_) root_->Release();
    GdfDocumentTest::TearDown();
  }
  IXMLDOMNode* root_ = nullptr;
  IXMLDOMNode* task_ = nullptr;
};

TEST_F(AttributeTest, ReadsValuesCutToTheBuffer) {
  WCHAR text[kAttributeTextSize + 1];
  text[kAttributeTextSize] = u'#';  // a unit past the buffer must stay as it is
  EXPECT_EQ(ReadAttributeText(task_, W("long"), text), S_OK);
  // Of the 300 units, 255 arrive at indexes 0 to 254 and the terminator at 255; index 256 is the
  // guard.
  EXPECT_EQ(std::u16string_view(text), std::u16string(255, u'x'));
  EXPECT_EQ(text[kAttributeTextSize], u'#');

  // The buffer still holds the x's of the previous read, so a zero in front shows that an empty
  // value is written and not skipped.
  EXPECT_EQ(ReadAttributeText(task_, W("empty"), text), S_OK);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(ReadAttributeText(task_, W("name"), text), S_OK);
  EXPECT_EQ(std::u16string_view(text), u"Play");
}

// The whole value, uncut, for readers that report what the cut loses; the
// reader itself, with its cut, is built on it.
TEST_F(AttributeTest, UsesWholeValues) {
  struct Case {
    const WCHAR* name;
    HRESULT result;
    std::u16string whole;
  } cases[] = {
      {W("long"), S_OK, std::u16string(300, u'x')},
      {W("empty"), S_OK, u""},
      {W("name"), S_OK, u"Play"},
      {W("index"), S_FALSE, u"untouched"},
  };
  // Without captures the lambda converts to the plain function pointer; the target string travels
  // through `context`.
  auto keep = [](const WCHAR* value, void* whole) { *static_cast<std::u16string*>(whole) = value; };
  for (const Case& c : cases) {
    // An absent attribute must leave this text, which shows the callback was not called; an empty
    // value must replace it with nothing.
    std::u16string whole = u"untouched";
    EXPECT_EQ(UseAttributeValue(task_, c.name, keep, &whole), c.result)
        << standin::Utf16ToUtf8(c.name);
    EXPECT_EQ(whole, c.whole) << standin::Utf16ToUtf8(c.name);
  }
  EXPECT_EQ(UseAttributeValue(task_, W("name"), nullptr, nullptr), E_INVALIDARG);
  // `keep` would write through the null context, so the arguments must be refused before it is
  // called.
  EXPECT_EQ(UseAttributeValue(nullptr, W("name"), keep, nullptr), E_INVALIDARG);
  EXPECT_EQ(UseAttributeValue(task_, nullptr, keep, nullptr), E_INVALIDARG);
}

TEST_F(AttributeTest, AbsentAttributesLeaveTheBufferUntouched) {
  IXMLDOMNode* comment = nullptr;
  ASSERT_EQ(SelectGdfNode(root_, W("//GameDefinitionFile"), &comment), S_OK);
  // `comment` holds the root element at first. get_firstChild overwrites that variable, so a
  // second pointer is needed to release the element.
  IXMLDOMNode* element = comment;
  ASSERT_EQ(element->get_firstChild(&comment), S_OK);  // the comment before Task
  element->Release();

  // Attribute names are case-sensitive in XML. Comment and document nodes carry no attributes at
  // all, and that too must read as absent, not as an error.
  struct Case {
    const char* what;
    IXMLDOMNode* node;
    const WCHAR* name;
  } cases[] = {
      {"name differs in case", task_, W("Name")},
      {"no such attribute", task_, W("index")},
      {"comment node", comment, W("name")},
      {"document node", root_, W("name")},
  };
  for (const Case& c : cases) {
    WCHAR text[kAttributeTextSize] = W("kept");
    EXPECT_EQ(ReadAttributeText(c.node, c.name, text), S_FALSE) << c.what;
    EXPECT_EQ(std::u16string_view(text), u"kept") << c.what;
  }
  comment->Release();

  WCHAR text[kAttributeTextSize];
  EXPECT_EQ(ReadAttributeText(nullptr, W("name"), text), E_INVALIDARG);
  EXPECT_EQ(ReadAttributeText(task_, nullptr, text), E_INVALIDARG);
  EXPECT_EQ(ReadAttributeText(task_, W("name"), nullptr), E_INVALIDARG);

  // A failing read of the map or the value counts as absent.
  for (const char* site : {"IXMLDOMNode::get_attributes", "IXMLDOMNamedNodeMap::getNamedItem",
                           "IXMLDOMNode::get_nodeValue", "SysAllocString"}) {
    // SysAllocString returns no HRESULT and fails with a null string, so it needs its own kind of
    // injection.
    if (std::string(site) == "SysAllocString")
      standin::InjectOutOfMemory(site);
    else
      standin::InjectFault(site, E_FAIL);
    WCHAR kept[kAttributeTextSize] = W("kept");
    EXPECT_EQ(ReadAttributeText(task_, W("name"), kept), S_FALSE) << site;
    EXPECT_EQ(std::u16string_view(kept), u"kept") << site;
    standin::ClearFaults();
  }
}

}  // namespace
