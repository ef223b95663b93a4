/*
 * Serializes module-access lists for download; both overloads are single-line forwards to the
 * shared marshal helper.
 */
#include "transfer/utModulo.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ModuloToJSON(const TListaModulo* lista) { return marshal(lista); }
void ModuloToJSON(const TListaModulo* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
