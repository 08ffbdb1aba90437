// Global and local memory, and streams over global memory.  A movable
// block's handle is not its address: the address is had by locking it.
//
// Faults, by site (fault_site.h):
//   GlobalAlloc, LocalAlloc: kFail and kOutOfMemory allocate nothing (NULL,
//     ERROR_NOT_ENOUGH_MEMORY).
//   GlobalLock: kFail and kOutOfMemory give NULL with the Win32 code of the
//     fault (ERROR_INVALID_HANDLE for a result without one).
//   CreateStreamOnHGlobal: kNoInterface succeeds without a stream; kFail
//     returns the armed result, kOutOfMemory E_OUTOFMEMORY.  The out pointer
//     is null after any fault and the memory is not taken over.
// Everywhere but CreateStreamOnHGlobal, kNoInterface is spent without effect.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/com/com_counts.h"
#include "standin/com/com_object.h"

namespace {

struct Block {
  unsigned char* data = nullptr;  // null for a block of 0 bytes
  SIZE_T size = 0;
  bool moveable = false;
  int locks = 0;
};

std::mutex g_mutex;
// Handle → block.  A fixed block's handle is its address.
std::unordered_map<HGLOBAL, Block>& Blocks() {
  static std::unordered_map<HGLOBAL, Block> blocks;
  return blocks;
}
std::atomic<long> g_liveLocal{0};

Block* FindBlock(HGLOBAL memory) {
  auto it = Blocks().find(memory);
  return it == Blocks().end() ? nullptr : &it->second;
}

// Resizes a block, keeping its contents; new bytes are zero.
bool ResizeBlock(HGLOBAL memory, SIZE_T size) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Block* block = FindBlock(memory);
  if (!block || !block->moveable) return false;
  auto* data = static_cast<unsigned char*>(size ? std::realloc(block->data, size) : nullptr);
  if (size && !data) return false;
  if (!size) std::free(block->data);
  if (size > block->size) std::memset(data + block->size, 0, size - block->size);
  block->data = data;
  block->size = size;
  return true;
}

class HGlobalStream final : public IStream, public standin::ComObjectBase {
 public:
  HGlobalStream(HGLOBAL memory, bool deleteOnRelease)
      : memory_(memory), deleteOnRelease_(deleteOnRelease) {}
  ~HGlobalStream() override {
    if (deleteOnRelease_) GlobalFree(memory_);
  }

  STANDIN_REFERENCE_COUNTING

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream)) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && size) return STG_E_INVALIDFUNCTION;
    SIZE_T total = GlobalSize(memory_);
    ULONG count = 0;
    if (position_ < total) count = static_cast<ULONG>(std::min<SIZE_T>(size, total - position_));
    if (count) {
      auto* data = static_cast<unsigned char*>(GlobalLock(memory_));
      if (!data) return E_FAIL;
      std::memcpy(buffer, data + position_, count);
      GlobalUnlock(memory_);
    }
    position_ += count;
    if (read) *read = count;
    return count == size ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && size) return STG_E_INVALIDFUNCTION;
    if (!size) return S_OK;
    SIZE_T end = position_ + size;
    if (end > GlobalSize(memory_) && !ResizeBlock(memory_, end)) return STG_E_MEDIUMFULL;
    auto* data = static_cast<unsigned char*>(GlobalLock(memory_));
    if (!data) return E_FAIL;
    std::memcpy(data + position_, buffer, size);
    GlobalUnlock(memory_);
    position_ = end;
    if (written) *written = size;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                 ULARGE_INTEGER* newPosition) override {
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(position_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(GlobalSize(memory_));
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target;
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) {
      return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<SIZE_T>(target);
    if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(position_);
    return S_OK;
  }

 private:
  HGLOBAL memory_;
  bool deleteOnRelease_;
  SIZE_T position_ = 0;
};

}  // namespace

namespace standin {
long LiveGlobalBlockCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<long>(Blocks().size()) + g_liveLocal.load();
}
}  // namespace standin

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  HGLOBAL result = nullptr;
  if (!standin::TakeAllocationFault("GlobalAlloc")) {
    unsigned char* data = nullptr;
    bool ok = true;
    if (bytes) {
      data = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(1, bytes)
                                                                 : std::malloc(bytes));
      ok = data != nullptr;
    }
    bool moveable = (flags & GMEM_MOVEABLE) != 0;
    if (ok && (moveable || data)) {
      std::lock_guard<std::mutex> lock(g_mutex);
      // A movable block's handle is a small heap object of its own.
      result = moveable ? static_cast<HGLOBAL>(new char) : static_cast<HGLOBAL>(data);
      Blocks()[result] = Block{data, bytes, moveable, 0};
    }
  }
  if (!result) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  if (standin::TraceEnabled()) {
    standin::TraceCall("GlobalAlloc", standin::TraceHex(flags) + ", " + std::to_string(bytes),
                       standin::TracePointer(result));
  }
  return result;
}

LPVOID GlobalLock(HGLOBAL memory) {
  LPVOID result = nullptr;
  const std::optional<DWORD> fault = standin::TakeWin32Fault("GlobalLock", ERROR_INVALID_HANDLE);
  if (!fault) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Block* block = FindBlock(memory)) {
      result = block->data;
      if (result && block->moveable) ++block->locks;
    }
  }
  if (!result) SetLastError(fault ? *fault : ERROR_INVALID_HANDLE);
  if (standin::TraceEnabled()) {
    standin::TraceCall("GlobalLock", standin::TracePointer(memory), standin::TracePointer(result));
  }
  return result;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Block* block = FindBlock(memory);
  if (!block || !block->moveable || block->locks == 0) {
    SetLastError(block ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  --block->locks;
  SetLastError(ERROR_SUCCESS);
  return block->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Block* block = FindBlock(memory);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Blocks().find(memory);
  if (it == Blocks().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  std::free(it->second.data);
  if (it->second.moveable) delete static_cast<char*>(memory);
  Blocks().erase(it);
  if (standin::TraceEnabled())
    standin::TraceCall("GlobalFree", standin::TracePointer(memory), "NULL");
  return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream) {
  HRESULT result = S_OK;
  if (!stream) {
    result = E_INVALIDARG;
  } else {
    *stream = nullptr;
    if (auto fault = standin::TakeHresultFault("CreateStreamOnHGlobal", standin::Yields::kObject)) {
      result = *fault;
    } else {
      if (!memory) memory = GlobalAlloc(GMEM_MOVEABLE, 0);
      if (!memory) {
        result = E_OUTOFMEMORY;
      } else {
        *stream = new HGlobalStream(memory, deleteOnRelease != FALSE);
      }
    }
  }
  return standin::TracedHresult(
      "CreateStreamOnHGlobal",
      standin::TracePointer(memory) + ", " + std::to_string(deleteOnRelease), result);
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  void* data = nullptr;
  if (standin::TakeAllocationFault("LocalAlloc")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } else {
    data = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                   : std::malloc(bytes ? bytes : 1);
    if (data)
      g_liveLocal.fetch_add(1);
    else
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("LocalAlloc", standin::TraceHex(flags) + ", " + std::to_string(bytes),
                       standin::TracePointer(data));
  }
  return data;
}

HLOCAL LocalFree(HLOCAL memory) {
  if (standin::TraceEnabled())
    standin::TraceCall("LocalFree", standin::TracePointer(memory), "NULL");
  if (!memory) return nullptr;
  g_liveLocal.fetch_sub(1);
  std::free(memory);
  return nullptr;
}
