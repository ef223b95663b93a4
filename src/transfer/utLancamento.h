#pragma once
// Transfer unit utLancamento: restaurant launches: dishes on a tab or table, with their
// complements.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utLancamento, TItensLancamentoComplemento,
    (FCd_Produto_Complemento));
using TArrItensLancamentoComplemento = std::vector<TItensLancamentoComplemento>;

SS_TRANSFER_CLASS(utLancamento, TItensLancamento,
    (FCd_Produto),
    (FQtd_Produto),
    (FCd_Local_Rest),
    (FCd_Operador),
    (FObservacao),
    (FAo_Cortesia),
    (FCd_Operador_Cortesia),
    (FItensLancamentoComplemento, TArrItensLancamentoComplemento));
using TArrItensLancamento = std::vector<TItensLancamento>;

SS_TRANSFER_CLASS(utLancamento, TLancamento,
    (FCd_Cliente),
    (FCd_Comanda),
    (FCd_Local_Rest),
    (FItensLancamento, TArrItensLancamento));
using TArrLancamento = std::vector<TLancamento>;

SS_TRANSFER_CLASS(utLancamento, TListaLancamento,
    (FListaLancamento, TArrLancamento));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaLancamento document.
std::unique_ptr<TListaLancamento> JSONToLancamento(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
