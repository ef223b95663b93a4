#pragma once
// Transfer unit utSincronizaConfSaida: exit check of service controls: lines with their scanned
// serial numbers. The array types are named after their elements' stems (ConfSaida...), not after
// the unit.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utSincronizaConfSaida, TSincronizaConfSaidaNumeros,
    (FCd_Numero_serie));
using TArrConfSaidaNumero = std::vector<TSincronizaConfSaidaNumeros>;

SS_TRANSFER_CLASS(utSincronizaConfSaida, TSincronizaConfSaidaProduto,
    (FNreg),
    (FSequencia),
    (FCd_Produto),
    (FPeso),
    (FNumerosSerie, TArrConfSaidaNumero));
using TArrConfSaidaProduto = std::vector<TSincronizaConfSaidaProduto>;

SS_TRANSFER_CLASS(utSincronizaConfSaida, TSincronizaConfSaidaCotacao,
    (FCd_Cotacao),
    (FCd_Operador),
    (FItensCotacao, TArrConfSaidaProduto));
using TArrConfSaidaCotacao = std::vector<TSincronizaConfSaidaCotacao>;

SS_TRANSFER_CLASS(utSincronizaConfSaida, TListaSincronizaConfSaida,
    (FListaSincronizaConfSaida, TArrConfSaidaCotacao));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaSincronizaConfSaida document.
std::unique_ptr<TListaSincronizaConfSaida> JSONToSincronizaConfSaida(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
