#pragma once
// Gives memory freed by a large call back to the system (the allocator keeps freed pages of its
// arenas otherwise, and the process's resident size stays at its peak).
#include "platform/memory.h"

namespace syncservice {
using platform::returnFreeMemory;
}
