/*
 * Serializes order-history documents with their nested item lists; both overloads delegate all of
 * the work to the shared marshal helper.
 */
#include "transfer/utHistorico_Pedido.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Historico_PedidoToJSON(const TListaHistorico_Pedido* lista) { return marshal(lista); }
void Historico_PedidoToJSON(const TListaHistorico_Pedido* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
