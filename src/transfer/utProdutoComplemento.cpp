/*
 * Serializes lists of dish complements through the shared JSON writer, either into a freshly built
 * string or into a caller-supplied buffer.
 */
#include "transfer/utProdutoComplemento.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ProdutoComplementoToJSON(const TListaProdutoComplemento* lista) { return marshal(lista); }
void ProdutoComplementoToJSON(const TListaProdutoComplemento* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
