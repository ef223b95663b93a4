/*
 * Writes the open service-control list as JSON by forwarding it unchanged to marshal, returning or
 * appending.
 */
#include "transfer/utCotacao_new.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Cotacao_newToJSON(const TListaCotacao_new* lista) { return marshal(lista); }
void Cotacao_newToJSON(const TListaCotacao_new* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
