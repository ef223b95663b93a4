/*
 * Converts a time to local broken-down time with the reentrant localtime_r.
 */
#include "platform/clock.h"

namespace syncservice::platform {

std::tm localTime(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

}  // namespace syncservice::platform
