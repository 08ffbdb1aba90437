#include "standin/base/random_guid.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>

#include "platform/win32.h"
#include "standin/testing/test_controls.h"

namespace {

constexpr GUID kSentinel = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};

auto Key(const GUID& guid) {
  return std::make_tuple(guid.Data1, guid.Data2, guid.Data3,
                         std::string(reinterpret_cast<const char*>(guid.Data4), 8));
}

// Random GUIDs: version 4, the RFC 4122 variant, each one new.
TEST(RandomGuid, VersionFourAndNeverTheSame) {
  std::set<decltype(Key(kSentinel))> seen;
  for (int i = 0; i < 256; ++i) {
    GUID guid = kSentinel;
    ASSERT_EQ(standin::NewRandomGuid(&guid), S_OK);
    EXPECT_EQ(guid.Data3 >> 12, 4) << i;
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80) << i;
    EXPECT_TRUE(seen.insert(Key(guid)).second) << "made twice: " << i;
  }
}

// The maker and CoCreateGuid, which makes its GUIDs with it, when the random
// source or CoCreateGuid itself is armed to fail: the result, a GUID left
// untouched on failure, and the fault spent, so that the next call succeeds.
TEST(RandomGuid, FailsWhenTheRandomSourceFails) {
  const std::function<HRESULT(GUID*)> maker = standin::NewRandomGuid;
  const std::function<HRESULT(GUID*)> coCreateGuid = CoCreateGuid;
  const struct {
    const char* what;
    std::function<void()> arm;
    std::function<HRESULT(GUID*)> make;
    HRESULT result;
  } cases[] = {
      {"source fails", [] { standin::InjectFault("RtlGenRandom", E_ABORT); }, maker, E_FAIL},
      {"source out of memory", [] { standin::InjectOutOfMemory("RtlGenRandom"); }, maker, E_FAIL},
      {"source, no interface: spent", [] { standin::InjectNoInterface("RtlGenRandom"); }, maker,
       S_OK},
      {"CoCreateGuid, source fails", [] { standin::InjectFault("RtlGenRandom", E_ABORT); },
       coCreateGuid, E_FAIL},
      {"CoCreateGuid fails", [] { standin::InjectFault("CoCreateGuid", E_ABORT); }, coCreateGuid,
       E_ABORT},
      {"CoCreateGuid out of memory", [] { standin::InjectOutOfMemory("CoCreateGuid"); },
       coCreateGuid, E_OUTOFMEMORY},
  };
  for (const auto& c : cases) {
    standin::ScopedTestMachine machine;
    c.arm();
    GUID guid = kSentinel;
    EXPECT_EQ(c.make(&guid), c.result) << c.what;
    EXPECT_EQ(IsEqualGUID(guid, kSentinel), FAILED(c.result)) << c.what;
    guid = kSentinel;
    EXPECT_EQ(c.make(&guid), S_OK) << c.what << ": the fault is not spent";
    EXPECT_FALSE(IsEqualGUID(guid, kSentinel)) << c.what;
  }
}

}  // namespace
