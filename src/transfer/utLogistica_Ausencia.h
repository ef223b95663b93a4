#pragma once
// Transfer unit utLogistica_Ausencia: failed delivery attempts (nobody present), with their
// photos.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utLogistica_Ausencia, TLogistica_Ausencia_foto,
    (FFoto),
    (FDt_Foto),
    (FLatitude),
    (FLongitude));
using TArrLogistica_Ausencia_foto = std::vector<TLogistica_Ausencia_foto>;

SS_TRANSFER_CLASS(utLogistica_Ausencia, TLogistica_Ausencia,
    (FCd_Logistica),
    (FCd_Transportadora),
    (FDt_Entrega),
    (FObservacao),
    (FLatitude),
    (FLongitude),
    (FLogistica_Ausencia_foto, TArrLogistica_Ausencia_foto));
using TArrLogistica_Ausencia = std::vector<TLogistica_Ausencia>;

SS_TRANSFER_CLASS(utLogistica_Ausencia, TListaLogistica_Ausencia,
    (FListaLogistica_Ausencia, TArrLogistica_Ausencia));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaLogistica_Ausencia document.
std::unique_ptr<TListaLogistica_Ausencia> JSONToLogistica_Ausencia(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
