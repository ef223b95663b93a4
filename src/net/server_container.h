#pragma once
// The server container: the HTTP service with its REST mapping and the TCP transport, both
// serving TServerMethods1 with one module per client session.
//
// restart(portText): HTTP on the port text read as a number; TCP on the setting "tcp-port", or
// the HTTP port + 1 when it is not set. stop(): closes both transports, ends every session and
// releases its database connection; returns within about a second.
#include <memory>

#include "common/server_control.h"
#include "common/settings.h"

namespace syncservice::net {

std::unique_ptr<IServerControl> createServerContainer(const Settings& settings,
                                                      const ConnectionValues& values);

}  // namespace syncservice::net
