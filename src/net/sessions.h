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
    Session(std::string id, Transport transport, std::optional<std::string> user, WorkPool& pool);
    ~Session();

    const std::string& id() const { return id_; }
    Transport transport() const { return transport_; }
    bool authenticated() const { return user_.has_value(); }
    const std::optional<std::string>& user() const { return user_; }

    // Runs `task` on the session's strand after all earlier work of the session. The task gets the
    // module, or null when the module could not be created (moduleError() says why).
    void post(std::function<void(server::RemoteModule*)> task);
    std::string moduleError() const;  // read only from inside a posted task

private:
    friend class SessionManager;
    const std::string id_;
    const Transport transport_;
    const std::optional<std::string> user_;
    std::unique_ptr<Impl> impl_;
    // Guarded by SessionManager's mutex.
    int busy_ = 0;
    bool ended_ = false;
    std::chrono::steady_clock::time_point lastUse_;
};

// How many sessions may live at once, and how long one must have been idle before a new session
// may end it to take its place.
struct SessionLimits {
    std::size_t maxSessions = 500;
    std::chrono::milliseconds evictIdle{30'000};
};

class SessionManager {
public:
    SessionManager(WorkPool& pool, ModuleFactory factory, std::chrono::milliseconds idleTimeout,
                   Metrics& metrics, SessionLimits limits = {});
    ~SessionManager();  // ends every session
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // A new session with a fresh id; its module is being created on the pool. The session is
    // returned busy: call release() when the request that created it is answered. When the limit
    // of sessions is reached, the least recently used session idle for longer than the limits'
    // evictIdle is ended to make room; when none is, null (no module, no database connection).
    std::shared_ptr<Session> create(Transport transport, std::optional<std::string> user);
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
    void endLocked(const std::shared_ptr<Session>& s);
    void reaperLoop();

    WorkPool& pool_;
    ModuleFactory factory_;
    const std::chrono::milliseconds timeout_;
    Metrics& metrics_;
    const SessionLimits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Session>> sessions_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread reaper_;
};

}  // namespace syncservice::net
