#pragma once
#include <cstdint>
#include <string>

#include "server/call.h"
#include "server/remote.h"

namespace syncservice::methods {

// Remote methods of this part of the domain (its table: methods.cpp).
server::Stream GerarPDF(server::Call& call, const std::string& vTipoPedido, const std::string& vCodigo, const std::string& vTipoRelatorio, const std::string& vOperador, std::int64_t& Size);

}  // namespace syncservice::methods
