/*
 * Serializes product-picture lists for download; both overloads forward the list pointer, null
 * included, to the shared marshal helper.
 */
#include "transfer/utImagem_Produto.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Imagem_ProdutoToJSON(const TListaImagem_Produto* lista) { return marshal(lista); }
void Imagem_ProdutoToJSON(const TListaImagem_Produto* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
