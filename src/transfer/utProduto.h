#pragma once
// Transfer unit utProduto: products of the sales and restaurant catalogues.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utProduto, TProduto,
    (FCd_Produto),
    (FCd_Original),
    (FCd_Barra),
    (FNo_Produto),
    (FValor),
    (FMenorValor),
    (FCd_Grupo),
    (FImagem),
    (FQtd_Minima),
    (FAo_Multiplo_Venda_Minima),
    (FQtd_Estoque),
    (FVl_Custo),
    (FQtd_Registro),
    (FCd_Estoque),
    (FDinamico1),
    (FDinamico2),
    (FDinamico3),
    (FDinamico4),
    (FDinamico5),
    (FDinamico6),
    (FDinamico7),
    (FDinamico8),
    (FCd_Plano_Contas_Produto),
    (FObriga_Observacao_Venda_Mobile),
    (FCd_Adicional));
using TArrProduto = std::vector<TProduto>;

SS_TRANSFER_CLASS(utProduto, TListaProduto,
    (FListaProduto, TArrProduto));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ProdutoToJSON(const TListaProduto* lista);
// The same, appended to `out` (the response buffer).
void ProdutoToJSON(const TListaProduto* lista, std::string& out);

}  // namespace syncservice::transfer
