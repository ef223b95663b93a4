/*
 * Turns a customer list into JSON; both overloads hand the pointer straight to marshal, unchanged.
 */
#include "transfer/utCliente.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ClienteToJSON(const TListaCliente* lista) { return marshal(lista); }
void ClienteToJSON(const TListaCliente* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
