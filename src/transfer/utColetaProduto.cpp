/*
 * Writes a collection-product list as JSON; both overloads delegate entirely to marshal with the
 * same pointer.
 */
#include "transfer/utColetaProduto.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ColetaProdutoToJSON(const TListaColetaProduto* lista) { return marshal(lista); }
void ColetaProdutoToJSON(const TListaColetaProduto* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
