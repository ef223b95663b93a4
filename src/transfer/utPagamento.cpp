/*
 * Serializes payment-form lists through the shared JSON writer, either into a new string or into
 * the caller's response buffer.
 */
#include "transfer/utPagamento.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string PagamentoToJSON(const TListaPagamento* lista) { return marshal(lista); }
void PagamentoToJSON(const TListaPagamento* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
