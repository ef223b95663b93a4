#pragma once
// The local time of day, as the system's time zone gives it.
#include <ctime>

namespace syncservice::platform {

// The broken-down local time of `t` (thread-safe, unlike std::localtime).
std::tm localTime(std::time_t t);

}  // namespace syncservice::platform
