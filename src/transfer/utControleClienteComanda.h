#pragma once
// Transfer unit utControleClienteComanda: customers linked to restaurant tabs.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utControleClienteComanda, TControleClienteComanda,
    (FCd_Cliente),
    (FCd_Comanda),
    (FNo_Cliente),
    (FDinamico1),
    (FDinamico2));
using TArrControleClienteComanda = std::vector<TControleClienteComanda>;

SS_TRANSFER_CLASS(utControleClienteComanda, TListaControleClienteComanda,
    (FListaControleClienteComanda, TArrControleClienteComanda));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaControleClienteComanda document.
std::unique_ptr<TListaControleClienteComanda> JSONToControleClienteComanda(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
