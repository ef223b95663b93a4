#pragma once
// Transfer unit utEspelho_Preenchido: receiving checks: counted entry lines with their lots.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utEspelho_Preenchido, TItensEspelho_Lote,
    (FLote),
    (FQuantidade),
    (FDt_Validade));
using TArrItensEspelho_Lote = std::vector<TItensEspelho_Lote>;

SS_TRANSFER_CLASS(utEspelho_Preenchido, TItensEspelho_Preenchido,
    (FNreg),
    (FQtd_Produto),
    (FCd_Produto),
    (FLote_Automatico),
    (FItensEspelho_Lote, TArrItensEspelho_Lote));
using TArrItensEspelho_Preenchido = std::vector<TItensEspelho_Preenchido>;

SS_TRANSFER_CLASS(utEspelho_Preenchido, TEspelho_Preenchido,
    (FNr_Entrada),
    (FData),
    (FItensEspelho_Preenchido, TArrItensEspelho_Preenchido));
using TArrEspelho_Preenchido = std::vector<TEspelho_Preenchido>;

SS_TRANSFER_CLASS(utEspelho_Preenchido, TListaEspelho_Preenchido,
    (FListaEspelho_Preenchido, TArrEspelho_Preenchido));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaEspelho_Preenchido document.
std::unique_ptr<TListaEspelho_Preenchido> JSONToEspelho_Preenchido(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
