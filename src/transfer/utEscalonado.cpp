/*
 * Serializes a scaled-price list by forwarding the pointer to marshal, either returning new text
 * or appending to a buffer.
 */
#include "transfer/utEscalonado.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string EscalonadoToJSON(const TListaEscalonado* lista) { return marshal(lista); }
void EscalonadoToJSON(const TListaEscalonado* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
