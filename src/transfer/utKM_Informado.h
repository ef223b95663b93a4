#pragma once
// Transfer unit utKM_Informado: mileage of carrier vehicles.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utKM_Informado, TKM_Informado,
    (FCd_Transportadora),
    (FNreg_Veiculo),
    (FData),
    (FKM),
    (FFoto));
using TArrKM_Informado = std::vector<TKM_Informado>;

SS_TRANSFER_CLASS(utKM_Informado, TListaKM_Informado,
    (FListaKM_Informado, TArrKM_Informado));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaKM_Informado document.
std::unique_ptr<TListaKM_Informado> JSONToKM_Informado(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
