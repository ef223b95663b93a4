#pragma once
// Transfer unit utHistorico_Itens: order history: products of the listed documents.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utHistorico_Itens, THistorico_Itens_Produto,
    (FCd_Produto),
    (FCd_Produto_Original),
    (FNo_Produto),
    (FQuantidade),
    (FQtd_Entregar),
    (FQtd_Devolucao),
    (FVl_Unitario));
using TArrHistorico_Itens_Produto = std::vector<THistorico_Itens_Produto>;

SS_TRANSFER_CLASS(utHistorico_Itens, THistorico_Itens,
    (FCodigo),
    (FTipo),
    (FCd_Cliente),
    (FHistorico_Itens_Produto, TArrHistorico_Itens_Produto));
using TArrHistorico_Itens = std::vector<THistorico_Itens>;

SS_TRANSFER_CLASS(utHistorico_Itens, TListaHistorico_Itens,
    (FListaHistorico_Itens, TArrHistorico_Itens));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Historico_ItensToJSON(const TListaHistorico_Itens* lista);
// The same, appended to `out` (the response buffer).
void Historico_ItensToJSON(const TListaHistorico_Itens* lista, std::string& out);

}  // namespace syncservice::transfer
