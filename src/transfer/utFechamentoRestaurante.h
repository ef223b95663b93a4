#pragma once
// Transfer unit utFechamentoRestaurante: bill-closing requests for tabs or tables.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utFechamentoRestaurante, TItensFechamentoRestaurante,
    (FCodigo));
using TArrItensFechamentoRestaurante = std::vector<TItensFechamentoRestaurante>;

SS_TRANSFER_CLASS(utFechamentoRestaurante, TFechamentoRestaurante,
    (FAo_Cobra_Taxa),
    (FAo_Cobra_Couvert),
    (FQtd_Pessoa),
    (FItensFechamentoRestaurante, TArrItensFechamentoRestaurante));
using TArrFechamentoRestaurante = std::vector<TFechamentoRestaurante>;

SS_TRANSFER_CLASS(utFechamentoRestaurante, TListaFechamentoRestaurante,
    (FListaFechamentoRestaurante, TArrFechamentoRestaurante));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaFechamentoRestaurante document.
std::unique_ptr<TListaFechamentoRestaurante> JSONToFechamentoRestaurante(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
