/*
 * Keeps the process-wide list of armed faults and the set of sites reached. The Inject functions
 * append to the list through Arm, and TakeFault searches it in that order, spending what it
 * returns. One mutex guards both containers, while two atomics let TakeFault leave early without
 * it.
 */
#include "standin/base/faults.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace standin {
namespace {

struct ArmedFault {
  std::string site;
  Fault fault;
  int skip;
  int count;
};

std::mutex g_mutex;
std::vector<ArmedFault> g_armed;
// std::less<> lets find take a string_view without building a string.
std::set<std::string, std::less<>> g_seen;
// Read without the lock, so that a call with nothing armed and nothing
// recorded costs two loads.
std::atomic<int> g_armedCount{0};
std::atomic<bool> g_recording{false};

void Arm(std::string_view site, Fault fault, int count, int skip) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_armed.push_back({std::string(site), fault, skip, count});
  g_armedCount.store(static_cast<int>(g_armed.size()));
}

}  // namespace

void InjectFault(std::string_view site, HRESULT result, int count, int skip) {
  Arm(site, {FaultKind::kFail, result}, count, skip);
}

void InjectNoInterface(std::string_view site, int count, int skip) {
  Arm(site, {FaultKind::kNoInterface, S_OK}, count, skip);
}

void InjectOutOfMemory(std::string_view site, int count, int skip) {
  Arm(site, {FaultKind::kOutOfMemory, E_OUTOFMEMORY}, count, skip);
}

void ClearFaults() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_armed.clear();
  g_armedCount.store(0);
}

std::optional<Fault> TakeFault(std::string_view site) {
  if (g_armedCount.load(std::memory_order_acquire) == 0 &&
      !g_recording.load(std::memory_order_acquire)) {
    return std::nullopt;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_recording.load() && g_seen.find(site) == g_seen.end()) g_seen.emplace(site);
  if (g_armed.empty()) return std::nullopt;
  for (auto it = g_armed.begin(); it != g_armed.end(); ++it) {
    if (it->site != site) continue;
    // A call lowers the skip of each matching entry it passes until one is ready. With skips of 1
    // and 0 at one site, the first call takes the second entry and the next call takes the first.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    // Copied before the erase below, which leaves `it` invalid.
    Fault fault = it->fault;
    if (--it->count <= 0) g_armed.erase(it);
    g_armedCount.store(static_cast<int>(g_armed.size()));
    return fault;
  }
  return std::nullopt;
}

std::vector<std::string> CallSitesSeen() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return {g_seen.begin(), g_seen.end()};
}

void ResetCallSitesSeen() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_seen.clear();
}

void RecordCallSites(bool record) { g_recording.store(record); }

}  // namespace standin
