#include "tests/testing/platform_balance.h"

#include <gtest/gtest.h>

#include "standin/loader/module_count.h"
#include "standin/testing/test_controls.h"

namespace testing_support {

LiveCounts LiveCounts::Now() {
  LiveCounts counts;
  counts.comInits = standin::ComInitCount();
  counts.objects = standin::LiveObjectCount();
  counts.bstrs = standin::LiveBstrCount();
  counts.blocks = standin::LiveGlobalBlockCount();
  counts.keys = standin::LiveRegistryHandleCount();
  counts.modules = standin::LiveModuleCount();
  return counts;
}

std::string PlatformBalance::Leaks(const LiveCounts& allowed) const {
  const LiveCounts now = LiveCounts::Now();
  const struct {
    long before, now, allowed;
    const char* what;
  } kinds[] = {
      {before_.comInits, now.comInits, allowed.comInits, "COM initialisations unbalanced"},
      {before_.objects, now.objects, allowed.objects, "COM objects leaked"},
      {before_.bstrs, now.bstrs, allowed.bstrs, "BSTRs leaked"},
      {before_.blocks, now.blocks, allowed.blocks, "global memory blocks leaked"},
      {before_.keys, now.keys, allowed.keys, "registry handles left open"},
      {before_.modules, now.modules, allowed.modules, "modules left loaded"},
  };
  std::string leaks;
  for (const auto& kind : kinds) {
    const long left = kind.now - kind.before;
    if (left == kind.allowed) continue;
    if (!leaks.empty()) leaks += "; ";
    leaks += kind.what;
    leaks += " (" + std::to_string(kind.before) + " before, " + std::to_string(kind.now) + " after";
    if (kind.allowed) leaks += ", " + std::to_string(kind.allowed) + " more expected";
    leaks += ")";
  }
  return leaks;
}

void PlatformBalance::ExpectBalanced(const std::string& where, const LiveCounts& allowed) const {
  const std::string leaks = Leaks(allowed);
  EXPECT_TRUE(leaks.empty()) << where << (where.empty() ? "" : ": ") << leaks;
}

}  // namespace testing_support
