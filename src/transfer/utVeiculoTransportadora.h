#pragma once
// Transfer unit utVeiculoTransportadora: vehicles of carriers.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utVeiculoTransportadora, TVeiculoTransportadora,
    (FCd_Transportadora),
    (FNreg_Veiculo),
    (FDescricao),
    (FQtd_Registro));
using TArrVeiculoTransportadora = std::vector<TVeiculoTransportadora>;

SS_TRANSFER_CLASS(utVeiculoTransportadora, TListaVeiculoTransportadora,
    (FListaVeiculoTransportadora, TArrVeiculoTransportadora));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string VeiculoTransportadoraToJSON(const TListaVeiculoTransportadora* lista);
// The same, appended to `out` (the response buffer).
void VeiculoTransportadoraToJSON(const TListaVeiculoTransportadora* lista, std::string& out);

}  // namespace syncservice::transfer
