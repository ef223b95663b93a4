#pragma once
namespace syncservice::platform {
// Gives memory freed by a large call back to the system (the allocator keeps freed pages of its
// arenas otherwise, and the process's resident size stays at its peak). Does nothing where the
// allocator offers no way to.
void returnFreeMemory() noexcept;
}  // namespace syncservice::platform
