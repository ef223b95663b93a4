#pragma once
// Transfer unit utHistorico_Pedido: order history: documents with their items.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utHistorico_Pedido, THistorico_Pedido_Itens,
    (FCd_Produto),
    (FNo_Produto),
    (FQuantidade),
    (FValor_Unitario),
    (FValor_Total),
    (FQtd_Devolucao));
using TArrHistorico_Pedido_Itens = std::vector<THistorico_Pedido_Itens>;

SS_TRANSFER_CLASS(utHistorico_Pedido, THistorico_Pedido,
    (FTipo),
    (FCodigo),
    (FData),
    (FCd_Cliente),
    (FValor),
    (FStatus),
    (FHistorico),
    (FNota_Fiscal),
    (FCd_Logistica),
    (FVl_Devolucao),
    (FData_NF),
    (FNo_Transportadora),
    (FVl_Conferido),
    (FVl_Produto),
    (FQtd_Registro),
    (FHistorico_Pedido_Itens, TArrHistorico_Pedido_Itens));
using TArrHistorico_Pedido = std::vector<THistorico_Pedido>;

SS_TRANSFER_CLASS(utHistorico_Pedido, TListaHistorico_Pedido,
    (FListaHistorico_Pedido, TArrHistorico_Pedido));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Historico_PedidoToJSON(const TListaHistorico_Pedido* lista);
// The same, appended to `out` (the response buffer).
void Historico_PedidoToJSON(const TListaHistorico_Pedido* lista, std::string& out);

}  // namespace syncservice::transfer
