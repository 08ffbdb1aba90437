/*
 * Copies bytes into a global memory block and wraps it in a stream, freeing the block itself if
 * any step fails.
 */
#include "tools/gdfpack/base/memory_stream.h"

#include <cstring>

namespace gdfpack {

IStream* StreamOverCopy(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  void* copy = block ? GlobalLock(block) : nullptr;
  if (!copy) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(copy, bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, so only a failure frees it here.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
    GlobalFree(block);
    return nullptr;
  }
  return stream;
}

}  // namespace gdfpack
