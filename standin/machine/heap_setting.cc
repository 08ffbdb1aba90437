#include "standin/machine/heap_setting.h"

#include <malloc.h>

namespace standin {

bool KeepFreedMemory() {
  constexpr int kBytes = 32 * 1024 * 1024;
  return mallopt(M_MMAP_THRESHOLD, kBytes) == 1 && mallopt(M_TRIM_THRESHOLD, kBytes) == 1;
}

}  // namespace standin
