/*
 * Writes a collection list as JSON; each overload only forwards the pointer to marshal.
 */
#include "transfer/utColeta.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ColetaToJSON(const TListaColeta* lista) { return marshal(lista); }
void ColetaToJSON(const TListaColeta* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
