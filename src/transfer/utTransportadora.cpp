/*
 * Serializes carrier lists, including their password field, through the shared JSON writer, into a
 * new string or a caller's buffer.
 */
#include "transfer/utTransportadora.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string TransportadoraToJSON(const TListaTransportadora* lista) { return marshal(lista); }
void TransportadoraToJSON(const TListaTransportadora* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
