#pragma once
// Transfer unit utProdutos_Cotacao_new: lines of service controls.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utProdutos_Cotacao_new, TProdutos_Cotacao_new,
    (FCd_Cotacao),
    (FCd_Produto),
    (FNo_Produto),
    (FPeso),
    (FQuantidade),
    (FNreg),
    (FSequencia),
    (FQtd_Registro));
using TArrProdutos_Cotacao_new = std::vector<TProdutos_Cotacao_new>;

SS_TRANSFER_CLASS(utProdutos_Cotacao_new, TListaProdutos_Cotacao_new,
    (FListaProdutos_Cotacao_new, TArrProdutos_Cotacao_new));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Produtos_Cotacao_newToJSON(const TListaProdutos_Cotacao_new* lista);
// The same, appended to `out` (the response buffer).
void Produtos_Cotacao_newToJSON(const TListaProdutos_Cotacao_new* lista, std::string& out);

}  // namespace syncservice::transfer
