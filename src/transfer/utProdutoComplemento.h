#pragma once
// Transfer unit utProdutoComplemento: complements that can be added to a dish.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utProdutoComplemento, TProdutoComplemento,
    (FCd_Produto_Complemento),
    (FCd_Produto),
    (FDescricao),
    (FValor),
    (FQtd_Registro));
using TArrProdutoComplemento = std::vector<TProdutoComplemento>;

SS_TRANSFER_CLASS(utProdutoComplemento, TListaProdutoComplemento,
    (FListaProdutoComplemento, TArrProdutoComplemento));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ProdutoComplementoToJSON(const TListaProdutoComplemento* lista);
// The same, appended to `out` (the response buffer).
void ProdutoComplementoToJSON(const TListaProdutoComplemento* lista, std::string& out);

}  // namespace syncservice::transfer
