/*
 * Builds and runs the remote-call server. fromSettings validates each setting into ServerOptions,
 * Core creates and holds the shared parts (worker pool, sessions, body budget, dispatcher,
 * connection registry, listeners), and RemoteServer opens, closes, drains and stops them. Two I/O
 * threads run one io_context, and start and closeListeners stop those threads before touching the
 * acceptors, then restart them. The file also holds listener helpers: the registry of open
 * transport connections, accept-failure logging, session-refusal messages and Basic-authentication
 * admission. After stop the object holds no core.
 */
#include "net/remote_server.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "common/log.h"
#include "common/settings.h"
#include "net/core.h"

namespace syncservice::net {
namespace {

// This thread count for network handlers is fixed and independent of the workers setting.
constexpr unsigned kIoThreads = 2;

// A missing setting yields the fallback. Zero, negatives and values above max throw, so workers=0
// and workers=4097 fail while workers=4096 passes.
std::int64_t positive(const Settings& s, const std::string& name, std::int64_t fallback, std::int64_t max) {
    const std::int64_t v = s.getInt(name, fallback);
    if (v <= 0 || v > max)
        throw std::invalid_argument("setting " + name + " must lie between 1 and " + std::to_string(max));
    return v;
}

}  // namespace

ServerOptions ServerOptions::fromSettings(const Settings& s) {
    ServerOptions o;
    // One day is 86,400,000 ms, so session-timeout-ms may be at most 604,800,000.
    constexpr std::int64_t day = 24LL * 3600 * 1000;
    o.sessionTimeout = std::chrono::milliseconds(positive(s, "session-timeout-ms", o.sessionTimeout.count(), 7 * day));
    o.workers = static_cast<unsigned>(positive(s, "workers", o.workers, 4096));
    o.maxBodyBytes = static_cast<std::size_t>(positive(s, "max-body-bytes", static_cast<std::int64_t>(o.maxBodyBytes), 1LL << 32));
    o.maxHeaderBytes = static_cast<std::size_t>(positive(s, "max-header-bytes", static_cast<std::int64_t>(o.maxHeaderBytes), 1 << 20));
    o.maxTargetBytes = static_cast<std::size_t>(positive(s, "max-path-bytes", static_cast<std::int64_t>(o.maxTargetBytes), 1 << 20));
    o.idleTimeout = std::chrono::milliseconds(positive(s, "http-idle-timeout-ms", o.idleTimeout.count(), day));
    o.requestTimeout = std::chrono::milliseconds(positive(s, "request-timeout-ms", o.requestTimeout.count(), day));
    o.maxSessions = static_cast<std::size_t>(positive(s, "max-sessions", static_cast<std::int64_t>(o.maxSessions), 1'000'000));
    o.sessionEvictIdle = std::chrono::milliseconds(positive(s, "session-evict-idle-ms", o.sessionEvictIdle.count(), 7 * day));
    o.sessionAddressSharePercent =
        static_cast<unsigned>(positive(s, "session-address-share-percent", o.sessionAddressSharePercent, 100));
    // The rate is read only when the setting is present. Zero is accepted here, unlike in
    // positive().
    if (s.find("session-rate-per-address")) {
        const std::int64_t rate = s.getInt("session-rate-per-address", 0);
        if (rate < 0 || rate > 1'000'000)
            throw std::invalid_argument("setting session-rate-per-address must lie between 0 and 1000000");
        o.sessionRatePerAddress = static_cast<double>(rate);
    }
    // An explicit budget must be at least max-body-bytes. Without one, the default is raised to
    // match, so max-body-bytes=512 MiB gives a 512 MiB budget instead of 256 MiB.
    if (s.find("body-budget-bytes")) {
        o.bodyBudgetBytes = static_cast<std::size_t>(positive(s, "body-budget-bytes", 1, 1LL << 40));
        if (o.bodyBudgetBytes < o.maxBodyBytes)
            throw std::invalid_argument("setting body-budget-bytes must be at least max-body-bytes");
    } else {
        o.bodyBudgetBytes = std::max(o.bodyBudgetBytes, o.maxBodyBytes);
    }
    // When the setting is absent, tcpPort stays empty.
    if (s.find("tcp-port")) o.tcpPort = static_cast<std::uint16_t>(positive(s, "tcp-port", 1, 65535));
    o.tlsCertFile = s.get("tls-cert");
    o.tlsKeyFile = s.get("tls-key");
    o.authUsersFile = s.get("auth-users-file");
    return o;
}

// ---- connections -------------------------------------------------------------------------------

void ConnectionRegistry::add(const std::shared_ptr<Closable>& c) {
    std::lock_guard lock(mutex_);
    // The key is the raw pointer. closeAll locks each stored entry and skips any that have
    // expired.
    open_.emplace(c.get(), c);
    ++metrics_.openTransportConnections;
}

void ConnectionRegistry::remove(const Closable* c) {
    std::lock_guard lock(mutex_);
    // The gauge drops only when an entry was actually erased, so removing an unknown or already
    // removed pointer leaves it unchanged.
    if (open_.erase(c)) --metrics_.openTransportConnections;
}

void ConnectionRegistry::closeAll() noexcept {
    // Strong references are gathered under the mutex, and closeNow runs after the mutex is
    // released. A connection that calls remove while closing therefore does not wait on the lock
    // this function holds.
    std::vector<std::shared_ptr<Closable>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& [ptr, weak] : open_)
            if (auto c = weak.lock()) all.push_back(std::move(c));
    }
    for (auto& c : all) c->closeNow();
}

// Returns true only for descriptor or memory exhaustion, and every such failure is counted in the
// metric. Any other error returns false without counting. The first success after a run of
// failures logs the recovery and resets the run.
bool AcceptBackoff::failed(const boost::system::error_code& ec) {
    namespace errc = boost::system::errc;
    const bool exhausted = ec == errc::too_many_files_open || ec == errc::too_many_files_open_in_system ||
                           ec == errc::no_buffer_space || ec == errc::not_enough_memory;
    if (!exhausted) {
        if (!ec && failures_) {
            writeLog(LogSource::Startup, std::string("Conexões ") + transport_ + " aceitas novamente, após " +
                                             std::to_string(failures_) + " tentativas sem descritor livre (" +
                                             firstError_ + ")");
            failures_ = 0;
        }
        return false;
    }
    ++core_.metrics.acceptFailures;
    // Only the first failure of a run is logged, with its message kept for the recovery line.
    // Later failures in the same run only add to the metric.
    if (failures_++ == 0) {
        // The log keeps its file open (and a descriptor in reserve); the journal gets it too.
        firstError_ = ec.message();
        const std::string line = std::string("Conexões ") + transport_ + " não aceitas: " + firstError_ +
                                 "; novas conexões aguardam, as abertas continuam atendidas";
        writeLog(LogSource::Startup, line);
        std::fprintf(stderr, "syncservice: %s\n", line.c_str());
    }
    return true;
}

std::string sessionLimitMessage(const RemoteServer::Core& core) {
    return "the server has reached its limit of " + std::to_string(core.options.maxSessions) +
           " sessions; try again later";
}

std::string sessionRateMessage(std::chrono::seconds retryAfter) {
    return "too many new sessions from this address; try again in " + std::to_string(retryAfter.count()) + " s";
}

// With authentication off, every caller is admitted without a user. With it on, failed credentials
// are refused, and accepted ones carry the user that check returned.
Admission admit(const BasicAuth& auth, std::string_view authorization) {
    if (!auth.enabled()) return {true, std::nullopt};
    auto user = auth.check(authorization);
    if (!user) return {false, std::nullopt};
    return {true, std::move(user)};
}

// ---- the server --------------------------------------------------------------------------------

RemoteServer::Core::Core(ServerOptions opts, const server::Catalogue& cat, ModuleFactory factory, HealthProbe probe)
    : options(std::move(opts)),
      catalogue(cat),
      health(std::move(probe)),
      auth(options.authUsersFile.empty() ? BasicAuth() : BasicAuth::fromFile(options.authUsersFile)),
      metrics(cat),
      pool(options.workers),
      sessions(pool, std::move(factory), options.sessionTimeout, metrics,
               SessionLimits{options.maxSessions, options.sessionEvictIdle, options.sessionAddressSharePercent,
                             options.sessionRatePerAddress}),
      bodyBudget(options.budget ? options.budget : std::make_shared<BodyBudget>(options.bodyBudgetBytes)),
      bodies(*bodyBudget),
      dispatcher(cat, sessions, metrics),
      connections(metrics) {
    // The listeners are made last, after every part they receive through *this has been
    // constructed.
    http = makeHttpListener(*this);
    tcp = makeTcpListener(*this);
}

RemoteServer::RemoteServer(ServerOptions options, const server::Catalogue& catalogue, ModuleFactory factory,
                           HealthProbe health)
    : core_(new Core(std::move(options), catalogue, std::move(factory), std::move(health))) {}

// A server destroyed without an explicit stop still closes its connections and ends its sessions.
RemoteServer::~RemoteServer() { stop(); }

namespace {
void stopIo(RemoteServer::Core& core) {
    // The work guard is dropped before stop so that run can return, and join waits until no
    // handler is running.
    core.ioGuard.reset();
    core.io.stop();
    for (auto& t : core.ioThreads) t.join();
    core.ioThreads.clear();
}

void startIo(RemoteServer::Core& core) {
    // After an earlier stop, run would return at once, so restart is required before new threads
    // call it.
    core.io.restart();
    // The guard keeps run from returning when no work is pending, for example while no listener is
    // open.
    core.ioGuard.emplace(core.io.get_executor());
    for (unsigned i = 0; i < kIoThreads; ++i)
        core.ioThreads.emplace_back([&core] {
            for (;;) {
                try {
                    // A normal return happens only after io.stop. An exception re-enters run, so
                    // each thread keeps serving until shutdown.
                    core.io.run();
                    break;
                } catch (...) {
                    // A handler let an exception out; the connection it served is gone, the
                    // others go on.
                }
            }
        });
}
}  // namespace

void RemoteServer::start(std::uint16_t httpPort, std::uint16_t tcpPort) {
    if (!core_ || core_->stopped) throw std::runtime_error("the server has been stopped");
    Core& c = *core_;
    // The acceptors are only touched while no I/O thread runs.
    stopIo(c);
    // Closing first lets start be called again to rebind with new ports.
    c.http->close();
    c.tcp->close();
    try {
        c.http->listen(httpPort);
        c.tcp->listen(tcpPort);
    } catch (...) {
        c.http->close();
        c.tcp->close();
        startIo(c);
        throw;
    }
    startIo(c);
}

void RemoteServer::closeListeners() {
    if (!core_ || core_->stopped) return;
    Core& c = *core_;
    // I/O restarts only if it was running before, so calling closeListeners before start creates
    // no threads.
    const bool running = !c.ioThreads.empty();
    stopIo(c);
    c.http->close();
    c.tcp->close();
    if (running) startIo(c);
}

void RemoteServer::drain(std::chrono::milliseconds grace) noexcept {
    if (!core_ || core_->stopped) return;
    core_->draining = true;
    closeListeners();
    const auto until = std::chrono::steady_clock::now() + grace;
    // Polls every 10 ms and returns as soon as no answer is pending, or when the grace period
    // ends.
    while (core_->answersPending.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void RemoteServer::stop() noexcept {
    if (!core_) return;
    Core& c = *core_;
    if (!c.stopped) {
        c.stopped = true;
        // Dispatcher refusal comes first, then I/O stops, so no handler runs while connections are
        // closed and sessions ended.
        c.dispatcher.stopping = true;
        stopIo(c);
        c.http->close();
        c.tcp->close();
        c.connections.closeAll();
        c.sessions.endAll();
    }
    // finish waits at most stopDeadline for running calls. In either case core_ becomes null,
    // after which start throws and the port getters return 0.
    if (c.pool.finish(c.options.stopDeadline)) {
        delete core_;
    }
    // Otherwise a call is still running on a detached worker thread; the core stays allocated for
    // it until the process ends.
    core_ = nullptr;
}

// Returns 0 once stop has run.
std::uint16_t RemoteServer::httpPort() const { return core_ ? core_->http->port() : 0; }
std::uint16_t RemoteServer::tcpPort() const { return core_ ? core_->tcp->port() : 0; }
const ServerOptions& RemoteServer::options() const { return core_->options; }
SessionManager& RemoteServer::sessions() { return core_->sessions; }
Metrics& RemoteServer::metrics() { return core_->metrics; }

}  // namespace syncservice::net
