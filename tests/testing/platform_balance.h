// Test helper: what a piece of code obtained from the platform and must give
// back.  A snapshot of the stand-in's live counters (COM initialisations of
// the calling thread, objects, BSTRs, global memory blocks, registry handles,
// modules), taken when the helper is made, and a check that they are back.
#pragma once

#include <string>

namespace testing_support {

struct LiveCounts {
  long comInits = 0;  // CoInitializeEx calls not yet balanced on this thread
  long objects = 0;
  long bstrs = 0;
  long blocks = 0;  // global memory blocks
  long keys = 0;    // registry handles
  long modules = 0;

  static LiveCounts Now();
};

class PlatformBalance {
 public:
  PlatformBalance() : before_(LiveCounts::Now()) {}

  // Takes the snapshot again, from now on.
  void Reset() { before_ = LiveCounts::Now(); }

  // What is still held since the snapshot, beyond `allowed` (what the caller
  // knows is left, e.g. the handle of a close that failed), as a phrase per
  // kind ("1 BSTR leaked; ..."); empty when everything is back.
  std::string Leaks(const LiveCounts& allowed = LiveCounts()) const;

  // A test failure naming each kind not back, prefixed with `where`.
  void ExpectBalanced(const std::string& where = std::string(),
                      const LiveCounts& allowed = LiveCounts()) const;

  const LiveCounts& before() const { return before_; }

 private:
  LiveCounts before_;
};

}  // namespace testing_support
