/*
 * Serializes operator lists for download by handing the list pointer of both overloads to the
 * shared marshal helper.
 */
#include "transfer/utOperador.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string OperadorToJSON(const TListaOperador* lista) { return marshal(lista); }
void OperadorToJSON(const TListaOperador* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
