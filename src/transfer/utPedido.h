#pragma once
// Transfer unit utPedido: orders sent by sales devices, with their product and service items.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utPedido, TItensPedido,
    (FCd_Venda),
    (FCd_Produto),
    (FQtd_Produto),
    (FVl_Unitario),
    (FNreg_Escalonado),
    (FCd_Contrato),
    (FObservacao),
    (FVl_Unitario_Escalonado),
    (FTp_Contrato));
using TArrItensPedido = std::vector<TItensPedido>;

SS_TRANSFER_CLASS(utPedido, TItensPedidoServico,
    (FCd_Venda),
    (FCd_Servico),
    (FQtd_Servico),
    (FVl_Unitario),
    (FCd_Contrato),
    (FObservacao),
    (FTp_Contrato));
using TArrItensPedidoServico = std::vector<TItensPedidoServico>;

SS_TRANSFER_CLASS(utPedido, TPedido,
    (FCd_Venda),
    (FCd_Cliente),
    (FData),
    (FCd_Operador),
    (FCd_Forma_Pagto),
    (FCd_Tipo_Pagto),
    (FVl_Total),
    (FDinamico_Cliente),
    (FDinamico1),
    (FDinamico2),
    (FObservacao),
    (FCd_Estoque),
    (FTipo_Pedido),
    (FCodigo_Gestao),
    (FStatus),
    (FEncerrarPedido),
    (FNr_Documento_Financeiro),
    (FItensPedido, TArrItensPedido),
    (FItensPedidoServico, TArrItensPedidoServico));
using TArrPedido = std::vector<TPedido>;

SS_TRANSFER_CLASS(utPedido, TListaPedido,
    (FListaPedido, TArrPedido));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaPedido document.
std::unique_ptr<TListaPedido> JSONToPedido(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
