/*
 * Builds the server from one shared module context and one memory budget. The RemoteServer gets a
 * factory that makes a TServerMethods1 over that context for each session, and a health probe that
 * opens and closes a database connection. restart() turns the port text into the HTTP port and
 * takes the TCP port from the setting, or from HTTP + 1. stop() closes the transports and then the
 * pool's idle connections. drain() lets calls run out their grace and then cancels any statements
 * still running.
 */
#include "net/server_container.h"

#include <limits>
#include <stdexcept>

#include "db/db.h"
#include "net/metrics.h"
#include "net/remote_server.h"
#include "methods/remote_interface.h"
#include "server/server_methods.h"

namespace syncservice::net {
namespace {

std::uint16_t parsePort(const std::string& text) {
    // Only one to five decimal digits pass, so stoul never sees a sign, a space or a value it
    // cannot hold. "70000" passes the length check but fails the range check; "0" gives 0.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) > std::numeric_limits<std::uint16_t>::max())
        throw std::invalid_argument("'" + text.substr(0, 32) + "' is not a valid port number");
    return static_cast<std::uint16_t>(std::stoul(text));
}

}  // namespace

ServerContainer::ServerContainer(const Settings& settings, const SharedConnectionValues& values) {
    // One memory budget for the bodies the transports read and the answers the methods build.
    ServerOptions options = ServerOptions::fromSettings(settings);
    options.budget = std::make_shared<MemoryBudget>(options.bodyBudgetBytes);
    auto module = std::make_shared<server::ModuleContext>(settings, values);
    module->budget = options.budget;
    context_ = module;
    // The lambdas hold this copy of the shared pointer, so the context lives as long as the server
    // keeps the factory or the probe.
    auto context = context_;
    server_ = std::make_unique<RemoteServer>(
        std::move(options), methods::remoteInterface(),
        [context] { return std::make_unique<server::TServerMethods1>(context); },
        [context] {
            // The probe returns true only when the open succeeds; an exception from open() leaves
            // it before the return.
            db::Connection probe(context->connectionParams());
            probe.open();
            probe.close();
            return true;
        });
    server_->metrics().pool = context_->pool;
}

ServerContainer::~ServerContainer() { stop(); }

void ServerContainer::restart(const std::string& portText) {
    const std::uint16_t http = parsePort(portText);
    std::uint16_t tcp = 0;
    // A configured tcp-port wins even when the HTTP port is 0. "8080" with no setting gives TCP
    // 8081, and "0" with no setting leaves TCP at 0.
    if (const auto& configured = server_->options().tcpPort) {
        tcp = *configured;
    } else if (http != 0) {
        // 65535 + 1 would wrap to 0 in uint16_t, which would quietly mean any free port, so it is
        // refused.
        if (http == std::numeric_limits<std::uint16_t>::max())
            throw std::invalid_argument("the HTTP port is 65535: set tcp-port for the TCP transport");
        tcp = static_cast<std::uint16_t>(http + 1);
    }
    server_->start(http, tcp);
}

void ServerContainer::stop() noexcept {
    server_->stop();
    // The pool may be null; only connections idle at this moment are closed.
    if (context_->pool) context_->pool->closeIdle();
}
void ServerContainer::drain(std::chrono::milliseconds grace) noexcept {
    server_->drain(grace);
    // Calls still running past the grace lose their statements: no database backend goes on
    // working (or waiting on a lock) for a process that is ending.
    db::cancelRunningStatements();
}

std::uint16_t ServerContainer::httpPort() const { return server_->httpPort(); }
std::uint16_t ServerContainer::tcpPort() const { return server_->tcpPort(); }

std::unique_ptr<IServerControl> createServerContainer(const Settings& settings,
                                                      const SharedConnectionValues& values) {
    return std::make_unique<ServerContainer>(settings, values);
}

}  // namespace syncservice::net
