#include "standin/com/com_object.h"

#include "standin/com/com_counts.h"

namespace standin {
namespace {
std::atomic<long> g_liveObjects{0};
}  // namespace

ComObjectBase::ComObjectBase() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }

ComObjectBase::~ComObjectBase() { g_liveObjects.fetch_sub(1, std::memory_order_relaxed); }

ULONG ComObjectBase::AddRefImpl() { return references_.fetch_add(1) + 1; }

ULONG ComObjectBase::ReleaseImpl() {
  ULONG left = references_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

long LiveObjectCount() { return g_liveObjects.load(std::memory_order_relaxed); }

}  // namespace standin
