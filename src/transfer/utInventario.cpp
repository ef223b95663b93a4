/*
 * Serializes open inventories together with their nested items by forwarding both overloads to the
 * shared marshal helper.
 */
#include "transfer/utInventario.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string InventarioToJSON(const TListaInventario* lista) { return marshal(lista); }
void InventarioToJSON(const TListaInventario* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
