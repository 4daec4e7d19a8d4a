#include "platform/core/memoryrelease.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void MemoryRelease::giveBack() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace platform
