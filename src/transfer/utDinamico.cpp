/*
 * Writes the dynamic-field settings list as JSON, delegating wholly to marshal in both overloads.
 */
#include "transfer/utDinamico.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string DinamicoToJSON(const TListaDinamico* lista) { return marshal(lista); }
void DinamicoToJSON(const TListaDinamico* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
