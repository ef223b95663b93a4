/*
 * Serializes service lists through the shared JSON writer, either into a new string or into a
 * caller's buffer.
 */
#include "transfer/utServico.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ServicoToJSON(const TListaServico* lista) { return marshal(lista); }
void ServicoToJSON(const TListaServico* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
