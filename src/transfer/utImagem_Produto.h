#pragma once
// Transfer unit utImagem_Produto: product pictures (Base64 JPEG).
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utImagem_Produto, TImagem_Produto,
    (FCd_Produto),
    (FImagem),
    (FQtd_Imagem),
    (FLinha));
using TArrImagem_Produto = std::vector<TImagem_Produto>;

SS_TRANSFER_CLASS(utImagem_Produto, TListaImagem_Produto,
    (FListaImagem_Produto, TArrImagem_Produto));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Imagem_ProdutoToJSON(const TListaImagem_Produto* lista);
// The same, appended to `out` (the response buffer).
void Imagem_ProdutoToJSON(const TListaImagem_Produto* lista, std::string& out);

}  // namespace syncservice::transfer
