#pragma once
// Counters of the remote interface in Prometheus' text format: calls and errors per method, a
// latency histogram per method, open sessions, open transport connections and open database
// connections.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "db/pool.h"
#include "server/catalogue.h"

namespace syncservice::net {

class Metrics {
public:
    explicit Metrics(const server::Catalogue& catalogue);

    void recordCall(std::size_t methodIndex, bool failed, std::chrono::nanoseconds elapsed);

    std::atomic<std::int64_t> openSessions{0};
    std::atomic<std::int64_t> openTransportConnections{0};
    std::atomic<std::int64_t> openDatabaseConnections{0};
    std::atomic<std::uint64_t> refusedSessions{0};   // new sessions refused: the limit was reached
    std::atomic<std::uint64_t> evictedSessions{0};   // idle sessions ended to make room
    std::atomic<std::uint64_t> rateLimitedSessions{0};  // new sessions refused: too many from one address
    std::atomic<std::uint64_t> acceptFailures{0};    // accept() failed (descriptors exhausted ...)
    std::atomic<std::uint64_t> refusedBodies{0};     // requests refused: the body budget was spent

    // Pooled database connections (db-connections = pool): set once before the server listens.
    std::shared_ptr<db::ConnectionPool> pool;

    std::string render() const;

    static constexpr std::array<double, 12> kBuckets = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                        0.25,  0.5,   1.0,  2.5,   5.0,  10.0};

private:
    struct PerMethod {
        std::atomic<std::uint64_t> calls{0};
        std::atomic<std::uint64_t> errors{0};
        std::atomic<std::uint64_t> nanos{0};
        std::array<std::atomic<std::uint64_t>, kBuckets.size()> buckets{};
    };
    const server::Catalogue& catalogue_;
    std::unique_ptr<PerMethod[]> methods_;
};

}  // namespace syncservice::net
