/*
 * Keeps call counters and latency buckets per remote method in an array parallel to the
 * catalogue's entries, next to server-wide counters and gauges that other code updates directly.
 * render turns all of them into Prometheus text. recordCall runs on worker threads while a scrape
 * may render at the same time, so every field is its own atomic with no ordering between fields: a
 * scrape can see a call counted before its error or bucket. Database pool and download-snapshot
 * figures are read from their own sources at render time.
 */
#include "net/metrics.h"

#include <cstdio>

#include "server/download_snapshot.h"

namespace syncservice::net {

// Sized once from the catalogue, so method indexes stay valid as long as the catalogue does not
// grow.
Metrics::Metrics(const server::Catalogue& catalogue)
    : catalogue_(catalogue), methods_(std::make_unique<PerMethod[]>(catalogue.size())) {}

void Metrics::recordCall(std::size_t methodIndex, bool failed, std::chrono::nanoseconds elapsed) {
    // An index outside the catalogue is dropped without a trace.
    if (methodIndex >= catalogue_.size()) return;
    PerMethod& m = methods_[methodIndex];
    m.calls.fetch_add(1, std::memory_order_relaxed);
    if (failed) m.errors.fetch_add(1, std::memory_order_relaxed);
    m.nanos.fetch_add(static_cast<std::uint64_t>(elapsed.count()), std::memory_order_relaxed);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Only the first bucket whose bound is at least the duration is counted, so buckets are stored
    // one by one, not summed. With bounds 0.1 and 1, a call of 0.5 s lands in the second bucket
    // and one of 3 s in none. It is still counted in calls, which is why render prints +Inf from
    // calls.
    for (std::size_t b = 0; b < kBuckets.size(); ++b) {
        if (seconds <= kBuckets[b]) {
            m.buckets[b].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
}

// Follows the Prometheus text exposition format: a HELP and a TYPE line per metric, then one
// sample per line. Methods that were never called are left out of every per-method family.
std::string Metrics::render() const {
    std::string out;
    auto line = [&out](const std::string& name, const std::string& labels, const std::string& value) {
        out += name;
        if (!labels.empty()) out += "{" + labels + "}";
        out += ' ';
        out += value;
        out += '\n';
    };
    // %.9g writes up to nine significant digits, e.g. 0.25 as "0.25" and 1e-05 in exponent form,
    // both of which Prometheus parses.
    auto number = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", v);
        return std::string(buf);
    };
    out += "# HELP syncservice_calls_total Remote method calls.\n# TYPE syncservice_calls_total counter\n";
    for (std::size_t i = 0; i < catalogue_.size(); ++i)
        if (auto n = methods_[i].calls.load()) line("syncservice_calls_total", "method=\"" + catalogue_.entries()[i].name + "\"", std::to_string(n));
    out += "# HELP syncservice_call_errors_total Remote method calls that ended in an error.\n# TYPE syncservice_call_errors_total counter\n";
    // Error counts go out for every method that was called, even when the count is zero.
    for (std::size_t i = 0; i < catalogue_.size(); ++i)
        if (methods_[i].calls.load()) line("syncservice_call_errors_total", "method=\"" + catalogue_.entries()[i].name + "\"", std::to_string(methods_[i].errors.load()));
    out += "# HELP syncservice_call_duration_seconds Time spent in remote method calls.\n# TYPE syncservice_call_duration_seconds histogram\n";
    for (std::size_t i = 0; i < catalogue_.size(); ++i) {
        const PerMethod& m = methods_[i];
        const auto calls = m.calls.load();
        if (!calls) continue;
        const std::string label = "method=\"" + catalogue_.entries()[i].name + "\"";
        // Summing the per-bucket counts yields the cumulative le buckets Prometheus expects:
        // counts of 2, 3 and 1 are printed as 2, 5 and 6.
        std::uint64_t cumulative = 0;
        for (std::size_t b = 0; b < kBuckets.size(); ++b) {
            cumulative += m.buckets[b].load();
            line("syncservice_call_duration_seconds_bucket", label + ",le=\"" + number(kBuckets[b]) + "\"", std::to_string(cumulative));
        }
        line("syncservice_call_duration_seconds_bucket", label + ",le=\"+Inf\"", std::to_string(calls));
        // The sum comes from the nanosecond total, divided into seconds.
        line("syncservice_call_duration_seconds_sum", label, number(static_cast<double>(m.nanos.load()) / 1e9));
        line("syncservice_call_duration_seconds_count", label, std::to_string(calls));
    }
    out += "# HELP syncservice_open_sessions Client sessions alive.\n# TYPE syncservice_open_sessions gauge\n";
    line("syncservice_open_sessions", "", std::to_string(openSessions.load()));
    out += "# HELP syncservice_sessions_refused_total New sessions refused because the session limit was reached.\n# TYPE syncservice_sessions_refused_total counter\n";
    line("syncservice_sessions_refused_total", "", std::to_string(refusedSessions.load()));
    out += "# HELP syncservice_sessions_evicted_total Idle sessions ended to make room for new ones.\n# TYPE syncservice_sessions_evicted_total counter\n";
    line("syncservice_sessions_evicted_total", "", std::to_string(evictedSessions.load()));
    out += "# HELP syncservice_sessions_rate_limited_total New sessions refused because their client address opened too many too fast.\n# TYPE syncservice_sessions_rate_limited_total counter\n";
    line("syncservice_sessions_rate_limited_total", "", std::to_string(rateLimitedSessions.load()));
    out += "# HELP syncservice_accept_failures_total Connections the transports could not accept (descriptors exhausted).\n# TYPE syncservice_accept_failures_total counter\n";
    line("syncservice_accept_failures_total", "", std::to_string(acceptFailures.load()));
    out += "# HELP syncservice_bodies_refused_total Requests refused because the request-body budget was spent.\n# TYPE syncservice_bodies_refused_total counter\n";
    line("syncservice_bodies_refused_total", "", std::to_string(refusedBodies.load()));
    out += "# HELP syncservice_open_transport_connections Open HTTP and TCP client connections.\n# TYPE syncservice_open_transport_connections gauge\n";
    line("syncservice_open_transport_connections", "", std::to_string(openTransportConnections.load()));
    out += "# HELP syncservice_open_database_connections Database connections held by sessions.\n# TYPE syncservice_open_database_connections gauge\n";
    line("syncservice_open_database_connections", "", std::to_string(openDatabaseConnections.load()));
    out += "# HELP syncservice_db_statements_total Statements sent to the database to run.\n# TYPE syncservice_db_statements_total counter\n";
    line("syncservice_db_statements_total", "", std::to_string(db::statementsRun()));
    // The pool family is left out entirely when no pool is set.
    if (pool) {
        const auto st = pool->stats();
        out += "# HELP syncservice_db_pool_size The most database connections the pool opens.\n# TYPE syncservice_db_pool_size gauge\n";
        line("syncservice_db_pool_size", "", std::to_string(st.size));
        out += "# HELP syncservice_db_pool_open Database connections of the pool open now.\n# TYPE syncservice_db_pool_open gauge\n";
        line("syncservice_db_pool_open", "", std::to_string(st.open));
        out += "# HELP syncservice_db_pool_in_use Pooled database connections lent to calls now.\n# TYPE syncservice_db_pool_in_use gauge\n";
        line("syncservice_db_pool_in_use", "", std::to_string(st.inUse));
        out += "# HELP syncservice_db_pool_waits_total Calls that found no pooled connection free and waited.\n# TYPE syncservice_db_pool_waits_total counter\n";
        line("syncservice_db_pool_waits_total", "", std::to_string(st.waits));
        out += "# HELP syncservice_db_pool_timeouts_total Calls that waited in vain for a pooled connection.\n# TYPE syncservice_db_pool_timeouts_total counter\n";
        line("syncservice_db_pool_timeouts_total", "", std::to_string(st.timeouts));
        out += "# HELP syncservice_db_pool_replaced_total Broken pooled connections dropped and replaced.\n# TYPE syncservice_db_pool_replaced_total counter\n";
        line("syncservice_db_pool_replaced_total", "", std::to_string(st.replaced));
    }
    // These counters belong to the download snapshots, not to this object; they are only read
    // here.
    const auto& snapshots = server::snapshotCounters();
    out += "# HELP syncservice_download_snapshot_hits_total Download pages served from a snapshot of their list.\n# TYPE syncservice_download_snapshot_hits_total counter\n";
    line("syncservice_download_snapshot_hits_total", "", std::to_string(snapshots.hits.load()));
    out += "# HELP syncservice_download_snapshot_misses_total Download counts and pages that ran their list's statement to make a snapshot.\n# TYPE syncservice_download_snapshot_misses_total counter\n";
    line("syncservice_download_snapshot_misses_total", "", std::to_string(snapshots.misses.load()));
    out += "# HELP syncservice_download_snapshot_fallbacks_total Download pages run without a snapshot because their list did not fit the memory budget.\n# TYPE syncservice_download_snapshot_fallbacks_total counter\n";
    line("syncservice_download_snapshot_fallbacks_total", "", std::to_string(snapshots.fallbacks.load()));
    out += "# HELP syncservice_download_snapshot_bytes Memory held by download snapshots.\n# TYPE syncservice_download_snapshot_bytes gauge\n";
    line("syncservice_download_snapshot_bytes", "", std::to_string(snapshots.bytes.load()));
    out += "# HELP syncservice_download_snapshots Download snapshots held.\n# TYPE syncservice_download_snapshots gauge\n";
    line("syncservice_download_snapshots", "", std::to_string(snapshots.lists.load()));
    return out;
}

}  // namespace syncservice::net
