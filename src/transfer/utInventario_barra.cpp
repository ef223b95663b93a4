/*
 * Serializes the bar-code lists of an inventory for download; each overload is a one-line forward
 * to the shared marshal helper.
 */
#include "transfer/utInventario_barra.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Inventario_barraToJSON(const TListaInventario_barra* lista) { return marshal(lista); }
void Inventario_barraToJSON(const TListaInventario_barra* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
