// BSTR, VARIANT and GUIDs.  A BSTR is preceded by its length in bytes and
// followed by a terminator, as on Windows.
//
// Faults, by site (fault_site.h):
//   SysAllocString, SysAllocStringLen: kFail and kOutOfMemory allocate
//     nothing (NULL).
//   CoCreateGuid: kFail returns the armed result, kOutOfMemory E_OUTOFMEMORY;
//     the GUID is untouched.  Its GUIDs come from standin/base/random_guid.h,
//     whose source fails at its own site (RtlGenRandom): E_FAIL.
//   StringFromGUID2: kFail and kOutOfMemory return 0.
// kNoInterface is spent without effect: the allocations are no COM calls that
// could succeed with nothing, and the others hand out no object.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/guid_string.h"
#include "standin/base/random_guid.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/com/com_counts.h"

namespace {

std::atomic<long> g_liveBstrs{0};

BSTR AllocateBstr(const OLECHAR* text, UINT length) {
  std::size_t bytes =
      sizeof(std::uint32_t) + (static_cast<std::size_t>(length) + 1) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block) return nullptr;
  std::uint32_t byteLength = length * sizeof(OLECHAR);
  std::memcpy(block, &byteLength, sizeof byteLength);
  BSTR result = reinterpret_cast<BSTR>(block + sizeof(std::uint32_t));
  if (text)
    std::memcpy(result, text, length * sizeof(OLECHAR));
  else
    std::memset(result, 0, length * sizeof(OLECHAR));
  result[length] = 0;
  g_liveBstrs.fetch_add(1, std::memory_order_relaxed);
  return result;
}

}  // namespace

namespace standin {
long LiveBstrCount() { return g_liveBstrs.load(std::memory_order_relaxed); }
}  // namespace standin

BSTR SysAllocString(const OLECHAR* text) {
  BSTR result = nullptr;
  if (text && !standin::TakeAllocationFault("SysAllocString")) {
    std::size_t length = standin::WideLength(text);
    if (length < 0x7FFFFFF0u / sizeof(OLECHAR))
      result = AllocateBstr(text, static_cast<UINT>(length));
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("SysAllocString", standin::TraceText(text), standin::TracePointer(result));
  }
  return result;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  BSTR result = nullptr;
  if (!standin::TakeAllocationFault("SysAllocStringLen") &&
      length < 0x7FFFFFF0u / sizeof(OLECHAR)) {
    result = AllocateBstr(text, length);
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("SysAllocStringLen", std::to_string(length), standin::TracePointer(result));
  }
  return result;
}

void SysFreeString(BSTR text) {
  if (standin::TraceEnabled()) standin::TraceCall("SysFreeString", standin::TracePointer(text), "");
  if (!text) return;
  g_liveBstrs.fetch_sub(1, std::memory_order_relaxed);
  std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t byteLength;
  std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t),
              sizeof byteLength);
  return byteLength;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void VariantInit(VARIANT* value) {
  if (!value) return;
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  switch (value->vt) {
    case VT_BSTR:
      SysFreeString(value->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (value->punkVal) value->punkVal->Release();
      break;
    default:
      break;
  }
  value->vt = VT_EMPTY;
  value->bstrVal = nullptr;
  return S_OK;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  if (auto fault = standin::TakeHresultFault("CoCreateGuid", standin::Yields::kNothing)) {
    return *fault;
  }
  const HRESULT result = standin::NewRandomGuid(guid);
  if (standin::TraceEnabled()) {
    standin::TraceCall("CoCreateGuid", "",
                       SUCCEEDED(result) ? standin::TraceGuid(*guid) : standin::TraceHex(result));
  }
  return result;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size) {
  if (standin::TakeWin32Fault("StringFromGUID2")) return 0;
  if (!text || size < 39) return 0;
  std::u16string braced = standin::GuidText(guid);
  std::memcpy(text, braced.c_str(), (braced.size() + 1) * sizeof(OLECHAR));
  return 39;
}
