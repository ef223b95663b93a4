#pragma once
// Client sessions and the worker pool that runs their calls.
//
// Each session owns one module (TServerMethods1 in the service), created on the worker pool when
// the session starts and destroyed when it ends. All work of one session runs in order on its own
// strand, so its calls never overlap; different sessions run in parallel on the pool's threads.
// HTTP sessions end after an idle time; TCP sessions end with their connection.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/catalogue.h"

namespace syncservice::net {

class Metrics;

using ModuleFactory = std::function<std::unique_ptr<server::RemoteModule>()>;

// Threads that run blocking work (database calls). Shared state lives in Impl, which the threads
// keep alive, so that threads still busy when the pool is finished can be left to the process.
class WorkPool {
public:
    explicit WorkPool(unsigned threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Stops taking work and waits for the queued work to finish. True when every thread ended;
    // false when the deadline passed with work still running (those threads are detached).
    bool finish(std::chrono::milliseconds deadline);
    // Runs work that belongs to no session (health probes).
    void post(std::function<void()> task);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

enum class Transport { Http, Tcp };

class Session : public std::enable_shared_from_this<Session> {
public:
    struct Impl;
    Session(std::string id, Transport transport, std::optional<std::string> user, std::string address, WorkPool& pool);
    ~Session();

    const std::string& id() const { return id_; }
    Transport transport() const { return transport_; }
    bool authenticated() const { return user_.has_value(); }
    const std::optional<std::string>& user() const { return user_; }
    const std::string& address() const { return address_; }  // the client's address, as text

    // Runs `task` on the session's strand after all earlier work of the session. The task gets the
    // module, or null when the module could not be created (moduleError() says why).
    void post(std::function<void(server::RemoteModule*)> task);
    std::string moduleError() const;  // read only from inside a posted task

private:
    friend class SessionManager;
    const std::string id_;
    const Transport transport_;
    const std::optional<std::string> user_;
    const std::string address_;
    std::unique_ptr<Impl> impl_;
    // Guarded by SessionManager's mutex.
    int busy_ = 0;
    bool ended_ = false;
    std::chrono::steady_clock::time_point lastUse_;
};

// How many sessions may live at once, and how long one must have been idle before a new session
// may end it to take its place; how the table is shared between client addresses.
struct SessionLimits {
    std::size_t maxSessions = 500;
    std::chrono::milliseconds evictIdle{30'000};
    // An address holding this share of maxSessions (in percent) may no longer end other addresses'
    // sessions to make room; one holding more has no idle grace for a newcomer from elsewhere.
    unsigned addressSharePercent = 50;
    // New sessions one address may open per second, in bursts of up to kBurstSeconds' worth;
    // 0 = no limit.
    double newPerSecondPerAddress = 20;
    static constexpr double kBurstSeconds = 10;

    // Sessions that make an address's share (at least one).
    std::size_t addressShare() const;
};

// A new session, or why there is none.
struct NewSession {
    enum class Refusal { None, Full, TooFast };
    std::shared_ptr<Session> session;  // null when refused
    Refusal refusal = Refusal::None;
    std::chrono::seconds retryAfter{0};  // TooFast: when the address may open one again
};

class SessionManager {
public:
    SessionManager(WorkPool& pool, ModuleFactory factory, std::chrono::milliseconds idleTimeout,
                   Metrics& metrics, SessionLimits limits = {});
    ~SessionManager();  // ends every session
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // A new session with a fresh id for a client at `address`; its module is being created on the
    // pool. The session is returned busy: call release() when the request that created it is
    // answered. Refused (no module, no database connection):
    // - TooFast when the address has opened its allowance of new sessions for now;
    // - Full when the table is full and no session may give way. The one that gives way belongs
    //   to the address holding the most sessions that has one to give, among the newcomer's own
    //   address and those holding more than it (none but its own once it holds its share); it is that
    //   address's least recently used session not in a call and idle for longer than evictIdle,
    //   or, when that address holds more than its share and is not the newcomer's, its least
    //   recently used one not in a call.
    NewSession create(Transport transport, std::optional<std::string> user, const std::string& address = {});
    // The live session with this id, marked busy; null when the id is unknown or has expired.
    std::shared_ptr<Session> acquire(std::string_view id);
    // The call is answered: the idle clock of an HTTP session starts again.
    void release(Session& session);
    // Ends the session now: forgets its id and destroys its module after the work already queued.
    void end(const std::shared_ptr<Session>& session);
    void endAll();

    std::size_t size() const;
    std::chrono::milliseconds idleTimeout() const { return timeout_; }
    const SessionLimits& limits() const { return limits_; }

    // Runs fn on the session's module, in order with its calls, and waits for it. For tests and
    // operations; false when the id is unknown or the module does not exist.
    bool withModule(std::string_view id, const std::function<void(server::RemoteModule&)>& fn);

    // A new session id: three random integers from the system's secure generator, joined by dots.
    static std::string newSessionId();

private:
    // What the table knows of one client address.
    struct Address {
        std::size_t sessions = 0;
        double allowance = 0;  // new sessions it may open now (rate limit)
        std::chrono::steady_clock::time_point refilled{};
    };
    void endLocked(const std::shared_ptr<Session>& s);
    void reaperLoop();
    std::shared_ptr<Session> victimLocked(const std::string& address, std::size_t held,
                                          std::chrono::steady_clock::time_point now) const;
    // Tops the address's allowance up to `now`.
    void refill(Address& a, std::chrono::steady_clock::time_point now) const;

    WorkPool& pool_;
    ModuleFactory factory_;
    const std::chrono::milliseconds timeout_;
    Metrics& metrics_;
    const SessionLimits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Session>> sessions_;
    std::unordered_map<std::string, Address> addresses_;  // those with sessions or a spent allowance
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread reaper_;
};

}  // namespace syncservice::net
