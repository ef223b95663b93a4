/*
 * Serializes recyclable collection items for download; the returning and the appending overload
 * both delegate to the shared marshal helper.
 */
#include "transfer/utItemColetaReciclado.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ItemColetaRecicladoToJSON(const TListaItemColetaReciclado* lista) { return marshal(lista); }
void ItemColetaRecicladoToJSON(const TListaItemColetaReciclado* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
