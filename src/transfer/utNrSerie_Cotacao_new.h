#pragma once
// Transfer unit utNrSerie_Cotacao_new: serial numbers available for service-control lines.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utNrSerie_Cotacao_new, TNrSerie_Cotacao_new,
    (FCd_Produto),
    (FNr_Serie),
    (FNr_Serie_For),
    (FPeso),
    (FQtd_Registro));
using TArrNrSerie_Cotacao_new = std::vector<TNrSerie_Cotacao_new>;

SS_TRANSFER_CLASS(utNrSerie_Cotacao_new, TListaNrSerie_Cotacao_new,
    (FListaNrSerie_Cotacao_new, TArrNrSerie_Cotacao_new));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string NrSerie_Cotacao_newToJSON(const TListaNrSerie_Cotacao_new* lista);
// The same, appended to `out` (the response buffer).
void NrSerie_Cotacao_newToJSON(const TListaNrSerie_Cotacao_new* lista, std::string& out);

}  // namespace syncservice::transfer
