#include <gtest/gtest.h>

#include <thread>

#include "platform/win32.h"
#include "standin/testing/test_controls.h"

namespace {

TEST(ComApartment, InitialisationsNestAndCount) {
  ASSERT_EQ(standin::ComInitCount(), 0);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(standin::ComInitCount(), 2);
  // Another thread has an apartment of its own.
  std::thread([] {
    EXPECT_EQ(standin::ComInitCount(), 0);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
  }).join();
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(standin::ComInitCount(), 0);
  // Once balanced, the thread may choose another model.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CoUninitialize();
}

TEST(ComCreation, FollowsTheClassTableAndTheApartment) {
  standin::ScopedTestMachine machine;
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                             &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);

  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  long before = standin::LiveObjectCount();
  const GUID unknownClass = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(
      CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, &object),
      E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  IXMLDOMDocument* document = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                             reinterpret_cast<void**>(&document)),
            S_OK);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(standin::LiveObjectCount(), before + 1);
  EXPECT_EQ(document->AddRef(), 2u);
  EXPECT_EQ(document->Release(), 1u);
  EXPECT_EQ(document->Release(), 0u);
  EXPECT_EQ(standin::LiveObjectCount(), before);
  CoUninitialize();
}

TEST(ComCreation, InjectedFaults) {
  standin::ScopedTestMachine machine;
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  void* object = nullptr;

  standin::InjectNoInterface("CoCreateInstance");
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                             &object),
            S_OK);
  EXPECT_EQ(object, nullptr);

  // The second call after the armed one fails; the first passes.
  standin::InjectFault("CoCreateInstance", E_OUTOFMEMORY, 1, 1);
  auto* document = static_cast<IUnknown*>(nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&document)),
            S_OK);
  ASSERT_NE(document, nullptr);
  document->Release();
  EXPECT_EQ(
      CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
      E_OUTOFMEMORY);
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&document)),
            S_OK);
  document->Release();

  standin::InjectFault("CoInitializeEx", RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(standin::ComInitCount(), 1);
  CoUninitialize();
}

// The text form of GUIDs is the conformance program's (guid_text).
TEST(ComGuid, FreshGuids) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  EXPECT_NE(a, GUID_NULL);
  EXPECT_EQ(a.Data3 >> 12, 4);  // random (version 4) GUIDs
}

}  // namespace
