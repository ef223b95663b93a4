#pragma once
// Transfer unit utContratoProduto: contract prices of a customer's products and services.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utContratoProduto, TContratoProduto,
    (FTipo_Item),
    (FNreg),
    (FCd_Produto),
    (FForma_Vl),
    (FValor),
    (FAlteraValor),
    (FCd_Cliente),
    (FQtd_Registro),
    (FTp_Contrato));
using TArrContratoProduto = std::vector<TContratoProduto>;

SS_TRANSFER_CLASS(utContratoProduto, TListaContratoProduto,
    (FListaContratoProduto, TArrContratoProduto));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ContratoProdutoToJSON(const TListaContratoProduto* lista);
// The same, appended to `out` (the response buffer).
void ContratoProdutoToJSON(const TListaContratoProduto* lista, std::string& out);

}  // namespace syncservice::transfer
