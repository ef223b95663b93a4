#pragma once
// The remote-call server: the HTTP service (REST mapping, optional TLS and Basic authentication,
// /health and /metrics) and the TCP transport over one catalogue of methods, with one module per
// client session. The server container of the service runs it with TServerMethods1; tests may
// run it with a module of their own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/memory_budget.h"
#include "net/sessions.h"
#include "server/catalogue.h"

namespace syncservice {
class Settings;
}

namespace syncservice::net {

class Metrics;

// Every limit and switch of the transports; fromSettings reads the settings named in brackets.
struct ServerOptions {
    std::chrono::milliseconds sessionTimeout{1'200'000};     // [session-timeout-ms] HTTP idle expiry
    unsigned workers = 32;                                    // [workers] threads running calls
    std::size_t maxBodyBytes = 64u << 20;                     // [max-body-bytes] also a TCP line
    std::size_t maxHeaderBytes = 16u << 10;                   // [max-header-bytes]
    std::size_t maxTargetBytes = 8u << 10;                    // [max-path-bytes] path and query
    std::chrono::milliseconds idleTimeout{60'000};            // [http-idle-timeout-ms] keep-alive
    std::chrono::milliseconds requestTimeout{300'000};        // [request-timeout-ms] read/write one message
    std::optional<std::uint16_t> tcpPort;                     // [tcp-port] default HTTP port + 1
    std::string tlsCertFile, tlsKeyFile;                      // [tls-cert] [tls-key] both or neither
    std::string authUsersFile;                                // [auth-users-file]
    std::size_t maxSessions = 500;                            // [max-sessions] sessions alive at once
    std::chrono::milliseconds sessionEvictIdle{30'000};       // [session-evict-idle-ms] idle before a full
                                                              //   table may end a session for a new one
    unsigned sessionAddressSharePercent = 50;                 // [session-address-share-percent] of max-sessions
    double sessionRatePerAddress = 20;                        // [session-rate-per-address] new sessions per
                                                              //   second from one client address; 0 = no limit
    std::size_t bodyBudgetBytes = 256u << 20;                 // [body-budget-bytes] bodies read at once
    // The process's budget for bodies and answers, when it is shared with the server methods
    // (null: the server makes its own of bodyBudgetBytes).
    std::shared_ptr<MemoryBudget> budget;
    std::chrono::milliseconds stopDeadline{800};              // how long stop() waits for running calls

    // Throws std::invalid_argument for a value out of range.
    static ServerOptions fromSettings(const Settings& settings);
};

// Process up and database reachable, as /health reports it; runs on a worker thread.
using HealthProbe = std::function<bool()>;

class RemoteServer {
public:
    // Throws std::runtime_error when TLS or authentication files cannot be loaded.
    RemoteServer(ServerOptions options, const server::Catalogue& catalogue, ModuleFactory factory,
                 HealthProbe health = {});
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // (Re)opens both listeners; port 0 picks a free port (see httpPort()/tcpPort()). Connections
    // and sessions already open stay. Throws std::runtime_error when a port cannot be opened.
    void start(std::uint16_t httpPort, std::uint16_t tcpPort);
    // Closes both listeners; open connections and sessions stay.
    void closeListeners();
    // Closes both listeners and refuses new calls ("the server is stopping", HTTP 503); returns
    // when every call in flight has been answered, or when `grace` has passed.
    void drain(std::chrono::milliseconds grace) noexcept;
    // Closes listeners and connections, ends every session and releases its module. Waits at most
    // options.stopDeadline for calls that are running; those are left to the process' exit.
    void stop() noexcept;

    std::uint16_t httpPort() const;
    std::uint16_t tcpPort() const;
    const ServerOptions& options() const;
    SessionManager& sessions();
    Metrics& metrics();

    struct Core;

private:
    Core* core_;  // deleted by stop() unless calls were still running then
};

}  // namespace syncservice::net
