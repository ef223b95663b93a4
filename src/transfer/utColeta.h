#pragma once
// Transfer unit utColeta: waste collections to check.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utColeta, TColeta,
    (FCd_Coleta),
    (FCd_Cliente),
    (FNo_Cliente),
    (FNo_Empresa),
    (FStatus),
    (FConfere_Peso_Nota),
    (FQtd_Registro));
using TArrColeta = std::vector<TColeta>;

SS_TRANSFER_CLASS(utColeta, TListaColeta,
    (FListaColeta, TArrColeta));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ColetaToJSON(const TListaColeta* lista);
// The same, appended to `out` (the response buffer).
void ColetaToJSON(const TListaColeta* lista, std::string& out);

}  // namespace syncservice::transfer
