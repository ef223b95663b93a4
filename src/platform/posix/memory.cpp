/*
 * Calls glibc's malloc_trim(0) to hand free heap pages back; on other C libraries it does nothing.
 */
#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace syncservice::platform {

void returnFreeMemory() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace syncservice::platform
