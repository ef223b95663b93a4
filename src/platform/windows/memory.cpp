#include "platform/memory.h"

#include "win.h"

namespace syncservice::platform {

// The process heap gives back what it can when asked to compact; the C runtime's allocator sits on
// it, so large freed blocks return to the system this way.
void returnFreeMemory() noexcept { ::HeapCompact(::GetProcessHeap(), 0); }

}  // namespace syncservice::platform
