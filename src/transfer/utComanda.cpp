/*
 * Writes a tab list as JSON; each overload is a direct call to marshal.
 */
#include "transfer/utComanda.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ComandaToJSON(const TListaComanda* lista) { return marshal(lista); }
void ComandaToJSON(const TListaComanda* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
