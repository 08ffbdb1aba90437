#include <gtest/gtest.h>

#include "platform/win32.h"
#include "standin/testing/test_controls.h"

namespace standin {
namespace {

// How PathCombineW joins is the conformance program's (the path_combine_cases
// tables); here, an armed fault.
TEST(PathCombineTest, ArmedFault) {
  ScopedTestMachine machine;
  WCHAR destination[MAX_PATH];
  InjectFault("PathCombineW", E_FAIL);
  EXPECT_EQ(PathCombineW(destination, u"C:\\a", u"b"), nullptr);
  EXPECT_EQ(destination[0], 0);
  EXPECT_EQ(PathCombineW(destination, u"C:\\a", u"b"), destination);
}

}  // namespace
}  // namespace standin
