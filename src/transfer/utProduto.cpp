/*
 * Serializes product lists through the shared JSON writer, either into a new string or into a
 * caller's buffer.
 */
#include "transfer/utProduto.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ProdutoToJSON(const TListaProduto* lista) { return marshal(lista); }
void ProdutoToJSON(const TListaProduto* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
