#pragma once
// Internals shared by the transports of RemoteServer (not part of the library's interface).
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    Dispatcher dispatcher;
    ConnectionRegistry connections;
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> ioGuard;
    std::vector<std::thread> ioThreads;
    std::unique_ptr<Listener> http;
    std::unique_ptr<Listener> tcp;
    bool stopped = false;
};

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
