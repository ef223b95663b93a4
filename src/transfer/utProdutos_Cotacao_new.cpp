/*
 * Serializes lists of service-control lines through the shared JSON writer, either into a freshly
 * built string or into a caller-supplied buffer.
 */
#include "transfer/utProdutos_Cotacao_new.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Produtos_Cotacao_newToJSON(const TListaProdutos_Cotacao_new* lista) { return marshal(lista); }
void Produtos_Cotacao_newToJSON(const TListaProdutos_Cotacao_new* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
