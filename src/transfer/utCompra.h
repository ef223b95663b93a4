#pragma once
// Transfer unit utCompra: purchase requests with their items.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utCompra, TItensCompra,
    (FCd_Produto),
    (FQtd_Solicitada),
    (FCd_Estoque));
using TArrItensCompra = std::vector<TItensCompra>;

SS_TRANSFER_CLASS(utCompra, TCompra,
    (FData),
    (FCd_Operador),
    (FObservacao),
    (FItensCompra, TArrItensCompra));
using TArrCompra = std::vector<TCompra>;

SS_TRANSFER_CLASS(utCompra, TListaCompra,
    (FListaCompra, TArrCompra));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaCompra document.
std::unique_ptr<TListaCompra> JSONToCompra(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
