/*
 * Serializes residue collection items for download; both overloads pass the list pointer straight
 * to the shared marshal helper.
 */
#include "transfer/utItemColetaResiduo.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ItemColetaResiduoToJSON(const TListaItemColetaResiduo* lista) { return marshal(lista); }
void ItemColetaResiduoToJSON(const TListaItemColetaResiduo* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
