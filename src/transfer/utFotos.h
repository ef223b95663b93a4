#pragma once
// Transfer unit utFotos: photos of suppliers, products, operators and customers, named by a
// scanned code.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utFotos, TFotos,
    (FScanner),
    (FCd_Operador),
    (FDt_Foto),
    (FNome_Arquivo),
    (FFoto),
    (FLatitude),
    (FLongitude));
using TArrFotos = std::vector<TFotos>;

SS_TRANSFER_CLASS(utFotos, TListaFotos,
    (FListaFotos, TArrFotos));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaFotos document.
std::unique_ptr<TListaFotos> JSONToFotos(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
