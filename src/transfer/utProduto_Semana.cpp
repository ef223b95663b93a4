/*
 * Serializes the week days on which dishes are offered through the shared JSON writer, into a new
 * string or a caller's buffer.
 */
#include "transfer/utProduto_Semana.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Produto_SemanaToJSON(const TListaProduto_Semana* lista) { return marshal(lista); }
void Produto_SemanaToJSON(const TListaProduto_Semana* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
