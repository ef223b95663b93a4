#pragma once
// Internals shared by the transports of RemoteServer (not part of the library's interface).
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/memory_budget.h"
#include "net/auth.h"
#include "net/dispatch.h"
#include "net/metrics.h"
#include "net/remote_server.h"
#include "net/sessions.h"

namespace syncservice::net {

// A client connection that stop() can close.
class Closable {
public:
    virtual ~Closable() = default;
    // Closes the socket. Called only when no I/O thread runs any more.
    virtual void closeNow() noexcept = 0;
};

// Open connections, so that stop() can close them; counted in the metrics.
class ConnectionRegistry {
public:
    explicit ConnectionRegistry(Metrics& metrics) : metrics_(metrics) {}
    void add(const std::shared_ptr<Closable>& c);
    void remove(const Closable* c);
    void closeAll() noexcept;

private:
    Metrics& metrics_;
    std::mutex mutex_;
    std::map<const Closable*, std::weak_ptr<Closable>> open_;
};

// The bytes of request bodies (and of answers being built) that all connections together may
// hold: a connection takes its share before it reads (the announced length, or the most a body or
// line may grow to when the length is not known) and gives it back when the request has been
// answered. One budget per process, shared with the server methods (common/memory_budget.h).
using BodyBudget = MemoryBudget;
using BodyShare = MemoryShare;

// A listening transport.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void listen(std::uint16_t port) = 0;  // throws std::runtime_error
    virtual void close() noexcept = 0;
    virtual std::uint16_t port() const = 0;
};

struct RemoteServer::Core {
    Core(ServerOptions opts, const server::Catalogue& cat, ModuleFactory factory, HealthProbe probe);

    ServerOptions options;
    const server::Catalogue& catalogue;
    HealthProbe health;
    BasicAuth auth;
    Metrics metrics;
    WorkPool pool;
    SessionManager sessions;
    // Shared with the server methods when ServerOptions::budget names one.
    std::shared_ptr<BodyBudget> bodyBudget;
    BodyBudget& bodies;
    Dispatcher dispatcher;
    ConnectionRegistry connections;
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> ioGuard;
    std::vector<std::thread> ioThreads;
    std::unique_ptr<Listener> http;
    std::unique_ptr<Listener> tcp;
    bool stopped = false;
    // Set by drain(): new calls are refused.
    std::atomic<bool> draining{false};
    // Calls dispatched whose answer has not been written yet.
    std::atomic<int> answersPending{0};
};

// One call's place among the answers pending: taken when the call is dispatched, given back when
// its answer has been written or its connection has gone.
class PendingAnswer {
public:
    PendingAnswer() = default;
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() { done(); }
    void begin(RemoteServer::Core& core) {
        done();
        core_ = &core;
        ++core.answersPending;
    }
    void done() {
        if (core_) --core_->answersPending;
        core_ = nullptr;
    }

private:
    RemoteServer::Core* core_ = nullptr;
};

inline constexpr const char* kStoppingMessage = "the server is stopping";

// What a listener does when accept() fails. Running out of descriptors (EMFILE, ENFILE) or memory
// leaves the pending connection in the queue, so accepting again at once would spin: the listener
// waits a moment instead, the connections already open go on being served, and the first failure
// of a run and the recovery are logged.
class AcceptBackoff {
public:
    AcceptBackoff(RemoteServer::Core& core, const char* transport) : core_(core), transport_(transport) {}
    // True when `ec` calls for a pause; counts and logs it. A success after pauses is logged.
    bool failed(const boost::system::error_code& ec);
    // Calls `again` on the acceptor's executor after the pause.
    template <class Acceptor, class Fn>
    void wait(const std::shared_ptr<Acceptor>& acceptor, Fn again) {
        auto timer = std::make_shared<boost::asio::steady_timer>(acceptor->get_executor(), kPause);
        timer->async_wait([timer, acceptor, again = std::move(again)](const boost::system::error_code&) {
            if (acceptor->is_open()) again();
        });
    }
    static constexpr std::chrono::milliseconds kPause{100};

private:
    RemoteServer::Core& core_;
    const char* transport_;
    // Touched only on the acceptor's strand.
    std::uint64_t failures_ = 0;  // failed attempts since the last success
    std::string firstError_;
};

// The answer to a new session when the table of sessions is full.
std::string sessionLimitMessage(const RemoteServer::Core& core);
// The answer to a new session when its address has opened too many too fast (HTTP 429).
std::string sessionRateMessage(std::chrono::seconds retryAfter);

// The transports (http_server.cpp, tcp_server.cpp).
std::unique_ptr<Listener> makeHttpListener(RemoteServer::Core& core);  // loads TLS files
std::unique_ptr<Listener> makeTcpListener(RemoteServer::Core& core);

// The "authorization" a new session must present when authentication is on: the user it proves,
// or nullopt (refused). With authentication off every client is anonymous and accepted.
struct Admission {
    bool accepted = false;
    std::optional<std::string> user;
};
Admission admit(const BasicAuth& auth, std::string_view authorization);

}  // namespace syncservice::net
