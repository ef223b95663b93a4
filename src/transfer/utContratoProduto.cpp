/*
 * Serializes a contract-price list to JSON; both overloads forward the same pointer to marshal
 * without inspecting it.
 */
#include "transfer/utContratoProduto.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ContratoProdutoToJSON(const TListaContratoProduto* lista) { return marshal(lista); }
void ContratoProdutoToJSON(const TListaContratoProduto* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
