#pragma once
// Figures the benchmark programs report: process memory and CPU time, latency percentiles.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// VmRSS in KiB from a /proc/<pid>/status file; 0 when it cannot be read.
inline std::int64_t vmRssKiB(const std::string& statusPath) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}
inline std::int64_t ownRssKiB() { return vmRssKiB("/proc/self/status"); }
// Another process's RSS; 0 for no pid (pid <= 0).
inline std::int64_t rssKiB(long pid) {
    return pid <= 0 ? 0 : vmRssKiB("/proc/" + std::to_string(pid) + "/status");
}

inline double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

// The p-th percentile of sorted microsecond figures, in milliseconds.
inline double percentileMs(const std::vector<std::int64_t>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return static_cast<double>(sorted[std::min(rank, sorted.size() - 1)]) / 1000.0;
}

}  // namespace bench
