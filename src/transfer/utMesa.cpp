/*
 * Serializes restaurant-table lists for download by forwarding both overloads to the shared
 * marshal helper.
 */
#include "transfer/utMesa.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string MesaToJSON(const TListaMesa* lista) { return marshal(lista); }
void MesaToJSON(const TListaMesa* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
