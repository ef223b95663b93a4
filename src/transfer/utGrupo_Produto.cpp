/*
 * Serializes product-group lists for download; both overloads forward the pointer, null included,
 * to the shared marshal helper.
 */
#include "transfer/utGrupo_Produto.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Grupo_ProdutoToJSON(const TListaGrupo_Produto* lista) { return marshal(lista); }
void Grupo_ProdutoToJSON(const TListaGrupo_Produto* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
