/*
 * Turns a collection-type classification list into JSON, passing the pointer unchanged to marshal
 * in both overloads.
 */
#include "transfer/utColetaTipo.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ColetaTipoToJSON(const TListaColetaTipo* lista) { return marshal(lista); }
void ColetaTipoToJSON(const TListaColetaTipo* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
