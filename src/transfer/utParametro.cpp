/*
 * Serializes key-and-value parameter lists through the shared JSON writer, either into a new
 * string or into the caller's buffer.
 */
#include "transfer/utParametro.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ParametroToJSON(const TListaParametro* lista) { return marshal(lista); }
void ParametroToJSON(const TListaParametro* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
