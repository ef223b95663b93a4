#pragma once
// The customer download: GetListaCliente, the reference member of the download frame.
#include <memory>
#include <string>

#include "server/download_frame.h"
#include "server/call.h"
#include "transfer/utCliente.h"

namespace syncservice::methods {

// The operator's mobile customers and the final consumer, with their addresses and contacts, in
// customer-code order; the standard download modes. vData is not used. Throws server::ParamError
// when vCd_Operador is not a whole number: the final consumer's row carries it as a number.
std::unique_ptr<transfer::TListaCliente> GetListaCliente(server::Call& call, const std::string& vData,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         int vInicio, int vFim);

// The nested addresses of a page of customers (every address of each, the street number after
// the street), shared by the customer downloads.
const server::NestedList<transfer::TCliente, transfer::TEnderecoCliente>& enderecosCliente();

}  // namespace syncservice::methods
