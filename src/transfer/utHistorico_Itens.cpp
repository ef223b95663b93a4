/*
 * Serializes order-history item lists, nested products included, by delegating the returning and
 * the appending overload to the shared marshal helper.
 */
#include "transfer/utHistorico_Itens.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Historico_ItensToJSON(const TListaHistorico_Itens* lista) { return marshal(lista); }
void Historico_ItensToJSON(const TListaHistorico_Itens* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
