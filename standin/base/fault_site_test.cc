/*
 * Checks how armed faults turn into results, first on the functions of fault_site.h alone and then
 * through real platform calls. The first two tests arm faults at made-up site names and compare
 * what each Take function returns, including the order in which several faults at one site are
 * spent. The last test arms two faults at the site of a real call and runs that call three times.
 * Armed faults are shared by the whole process, so the tests clear them when they are done.
 */
#include "standin/base/fault_site.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "standin/base/faults.h"
#include "standin/testing/test_controls.h"

namespace {

constexpr char kSite[] = "IExample::Method";
// Written out as a number because HRESULT_FROM_WIN32 maps code 0 to S_OK and could not produce it.
const HRESULT kWin32NoCode = static_cast<HRESULT>(0x80070000u);

enum class Armed {
  kNothing,
  kFailWin32,
  kFailOther,
  kFailWin32Success,
  kOutOfMemory,
  kNoInterface,
};

// Arms one fault for the very next call of kSite, by the default count of 1 and skip of 0;
// kNothing arms none, so the Take functions must then let the call run.
void Arm(Armed armed) {
  switch (armed) {
    case Armed::kNothing:
      break;
    case Armed::kFailWin32:
      standin::InjectFault(kSite, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
      break;
    case Armed::kFailOther:
      standin::InjectFault(kSite, E_ABORT);
      break;
    // The Win32 facility without a code, which must not read as success.
    case Armed::kFailWin32Success:
      standin::InjectFault(kSite, kWin32NoCode);
      break;
    case Armed::kOutOfMemory:
      standin::InjectOutOfMemory(kSite);
      break;
    case Armed::kNoInterface:
      standin::InjectNoInterface(kSite);
      break;
  }
}

// Every kind at every sort of site: what the site is told to do.
TEST(FaultSite, EachKindMeansOneThingPerSortOfCall) {
  // An empty result means that the call goes on and runs. It differs from S_OK, which makes the
  // call return at once; the kNoInterface row expects S_OK for an object and this for no object.
  const std::optional<HRESULT> runs;
  const struct {
    Armed armed;
    std::optional<HRESULT> object;   // a COM call handing out an object
    std::optional<HRESULT> nothing;  // a COM call handing out nothing
    std::optional<DWORD> win32;      // a Win32 call whose own failure is ERROR_BAD_PATHNAME
    bool allocationFails;
  } cases[] = {
      {Armed::kNothing, runs, runs, std::nullopt, false},
      {Armed::kFailWin32, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
       HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED, true},
      {Armed::kFailOther, E_ABORT, E_ABORT, ERROR_BAD_PATHNAME, true},
      {Armed::kFailWin32Success, kWin32NoCode, kWin32NoCode, ERROR_BAD_PATHNAME, true},
      {Armed::kOutOfMemory, E_OUTOFMEMORY, E_OUTOFMEMORY, ERROR_NOT_ENOUGH_MEMORY, true},
      {Armed::kNoInterface, S_OK, runs, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.armed));
    // Each Take call spends the fault, so it is armed anew before every one of the four checks.
    Arm(c.armed);
    EXPECT_EQ(standin::TakeHresultFault(kSite, standin::Yields::kObject), c.object);
    Arm(c.armed);
    EXPECT_EQ(standin::TakeHresultFault(kSite, standin::Yields::kNothing), c.nothing);
    Arm(c.armed);
    EXPECT_EQ(standin::TakeWin32Fault(kSite, ERROR_BAD_PATHNAME), c.win32);
    Arm(c.armed);
    EXPECT_EQ(standin::TakeAllocationFault(kSite), c.allocationFails);
    // Whatever it meant, the fault was spent by the one call.
    EXPECT_EQ(standin::TakeFault(kSite), std::nullopt);
  }
  standin::ClearFaults();
}

TEST(FaultSite, AnIgnoredFaultIsSpentAndOthersWaitTheirTurn) {
  // Faults at one site are taken in the order they were armed, so this one goes to the first call
  // and E_FAIL to the second. E_FAIL holds no Win32 code, so the second call reports the default,
  // ERROR_GEN_FAILURE.
  standin::InjectNoInterface(kSite);
  standin::InjectFault(kSite, E_FAIL);
  standin::InjectFault("IOther::Method", E_ACCESSDENIED);
  EXPECT_EQ(standin::TakeWin32Fault(kSite), std::nullopt);  // no interface: ignored, spent
  EXPECT_EQ(standin::TakeWin32Fault(kSite), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(standin::TakeWin32Fault(kSite), std::nullopt);
  EXPECT_EQ(standin::TakeHresultFault("IOther::Method", standin::Yields::kNothing), E_ACCESSDENIED);

  // With a count of 1 and a skip of 1, the first call only lowers the skip to 0, the second spends
  // the fault, and the check after them finds nothing left.
  standin::InjectFault(kSite, E_FAIL, 1, 1);  // the second call
  standin::TakeNoFault(kSite);
  standin::TakeNoFault(kSite);
  EXPECT_EQ(standin::TakeFault(kSite), std::nullopt);
  standin::ClearFaults();
}

// Calls of several components that hand out no object: a "no interface" fault
// there is spent and the call runs as usual; the fault armed after it fails
// the next call.
TEST(FaultSite, NoInterfaceRunsCallsThatHandOutNothing) {
  standin::ScopedTestMachine machine;
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IXMLDOMDocument* document = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                             reinterpret_cast<void**>(&document)),
            S_OK);
  IGameExplorer2* explorer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_GameExplorer, nullptr, CLSCTX_INPROC_SERVER, IID_IGameExplorer2,
                             reinterpret_cast<void**>(&explorer)),
            S_OK);
  // Allocated before any fault is armed, since SysAllocString is itself one of the sites below.
  BSTR xml = SysAllocString(u"<a/>");

  // Each function makes its call once and tells whether it had its normal outcome. They hold the
  // interface pointers and the string by reference, so they must run before the releases at the
  // end.
  const struct {
    const char* site;
    std::function<bool()> ranAsUsual;
  } calls[] = {
      {"IShellLinkW::SetArguments", [&] { return link->SetArguments(u"-x") == S_OK; }},
      {"IXMLDOMDocument::loadXML",
       [&] {
         VARIANT_BOOL loaded = VARIANT_FALSE;
         return document->loadXML(xml, &loaded) == S_OK && loaded == VARIANT_TRUE;
       }},
      // Nothing is registered there: S_FALSE, not a success that did nothing.
      {"IGameExplorer2::UninstallGame",
       [&] { return explorer->UninstallGame(u"C:\\Games\\None\\gdf.dll") == S_FALSE; }},
      {"SHGetFolderPathW",
       [&] {
         WCHAR path[MAX_PATH] = {};
         return SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, path) ==
                    S_OK &&
                path[0] == u'C';
       }},
      {"SHCreateDirectoryExW",
       [&] {
         // The first run makes the folder and the third finds it there, so both codes count as
         // normal; the armed ERROR_ACCESS_DENIED is neither.
         const int made = SHCreateDirectoryExW(nullptr, u"C:\\Made", nullptr);
         return made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS;
       }},
      {"CoCreateGuid",
       [&] {
         GUID guid = {};
         // The GUID starts as zeros, so a nonzero field shows that the call wrote one and did not
         // merely report S_OK.
         return CoCreateGuid(&guid) == S_OK && (guid.Data1 | guid.Data2 | guid.Data3) != 0;
       }},
      {"GetFullPathNameW",
       [&] {
         WCHAR full[MAX_PATH];
         // The path shortens to C:\b, and the returned length of 4 leaves out the terminator.
         return GetFullPathNameW(u"C:\\a\\..\\b", MAX_PATH, full, nullptr) == 4;
       }},
      {"SysAllocString",
       [&] {
         BSTR text = SysAllocString(u"x");
         SysFreeString(text);
         // After the free, the pointer is only compared with null and never read through.
         return text != nullptr;
       }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.site);
    standin::InjectNoInterface(call.site);
    // Armed second, so it waits behind the ignored fault: the first run spends that one and
    // succeeds, the second takes this one and fails, and the third finds nothing armed.
    standin::InjectFault(call.site, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(call.ranAsUsual());
    EXPECT_FALSE(call.ranAsUsual()) << "the fault after the ignored one was not taken";
    EXPECT_TRUE(call.ranAsUsual());
    standin::ClearFaults();
  }

  // The objects are released while COM is still initialized.
  SysFreeString(xml);
  explorer->Release();
  document->Release();
  link->Release();
  CoUninitialize();
}

}  // namespace
