/*
 * Serializes price-table lists through the shared JSON writer, either into a freshly built string
 * or into a caller's buffer.
 */
#include "transfer/utTabela_Preco.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Tabela_PrecoToJSON(const TListaTabela_Preco* lista) { return marshal(lista); }
void Tabela_PrecoToJSON(const TListaTabela_Preco* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
