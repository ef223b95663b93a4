/*
 * Serializes a note-classification list to JSON by passing it unchanged to marshal, returning or
 * appending the text.
 */
#include "transfer/utColetaNota.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ColetaNotaToJSON(const TListaColetaNota* lista) { return marshal(lista); }
void ColetaNotaToJSON(const TListaColetaNota* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
