/*
 * Serializes technician lists for download; both overloads forward the list pointer, null
 * included, to the shared marshal helper.
 */
#include "transfer/utOperadorTecnica.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string OperadorTecnicaToJSON(const TListaOperadorTecnica* lista) { return marshal(lista); }
void OperadorTecnicaToJSON(const TListaOperadorTecnica* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
