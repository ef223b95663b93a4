#pragma once
// The server container: the HTTP service with its REST mapping and the TCP transport, both
// serving TServerMethods1 with one module per client session.
//
// restart(portText): HTTP on the port text read as a number; TCP on the setting "tcp-port", or
// the HTTP port + 1 when it is not set. stop(): closes both transports, ends every session and
// releases its database connection; returns within about a second.
#include <cstdint>
#include <memory>
#include <string>

#include "common/server_control.h"
#include "common/settings.h"

namespace syncservice::server {
struct ModuleContext;
}

namespace syncservice::net {

class RemoteServer;

// `values` must outlive the container: sessions copy it when they start.
std::unique_ptr<IServerControl> createServerContainer(const Settings& settings,
                                                      const SharedConnectionValues& values);

class ServerContainer : public IServerControl {
public:
    // `values` is copied when each session starts (start-up sets it after this constructor), so it
    // must outlive the container. Throws std::invalid_argument / std::runtime_error for settings
    // that do not work (limits, TLS or users files).
    ServerContainer(const Settings& settings, const SharedConnectionValues& values);
    ~ServerContainer() override;

    // "0" opens any free port (tests); anything but a number from 0 to 65535 throws.
    void restart(const std::string& portText) override;
    void stop() noexcept override;
    void drain(std::chrono::milliseconds grace) noexcept override;

    std::uint16_t httpPort() const;
    std::uint16_t tcpPort() const;
    RemoteServer& server() { return *server_; }

private:
    std::shared_ptr<const server::ModuleContext> context_;
    std::unique_ptr<RemoteServer> server_;
};

}  // namespace syncservice::net
