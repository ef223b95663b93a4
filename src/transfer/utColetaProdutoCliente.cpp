/*
 * Serializes per-customer collection products via marshal; one overload returns new text, the
 * other appends to a caller's buffer.
 */
#include "transfer/utColetaProdutoCliente.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string ColetaProdutoClienteToJSON(const TListaColetaProdutoCliente* lista) { return marshal(lista); }
void ColetaProdutoClienteToJSON(const TListaColetaProdutoCliente* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
