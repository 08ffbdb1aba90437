// Faults, by site (fault_site.h):
//   RtlGenRandom: kFail and kOutOfMemory make the source give nothing, as
//     when the host's getrandom fails: NewRandomGuid returns E_FAIL.
//     kNoInterface is spent without effect, since nothing is handed out.
#include "standin/base/random_guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "standin/base/fault_site.h"
#include "standin/base/trace.h"

namespace standin {
namespace {

// Fills `bytes` from the host's random source; false when it gives nothing.
// A wait for the source that a signal interrupts is waited again.
bool RandomBytes(unsigned char* bytes, std::size_t size) {
  if (TakeWin32Fault("RtlGenRandom")) return false;
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

HRESULT NewRandomGuid(GUID* guid) {
  unsigned char bytes[sizeof(GUID)];
  const bool drawn = RandomBytes(bytes, sizeof bytes);
  if (TraceEnabled())
    TraceCall("RtlGenRandom", std::to_string(sizeof bytes), drawn ? "TRUE" : "FALSE");
  if (!drawn) return E_FAIL;
  GUID made;
  std::memcpy(&made, bytes, sizeof made);
  made.Data3 = static_cast<std::uint16_t>((made.Data3 & 0x0FFF) | 0x4000);   // version 4
  made.Data4[0] = static_cast<std::uint8_t>((made.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  *guid = made;
  return S_OK;
}

}  // namespace standin
