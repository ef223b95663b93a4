#pragma once
// Transfer unit utColetaNota: note classifications of collections.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utColetaNota, TColetaNota,
    (FCd_Coleta_Nota_Classificacao),
    (FDescricao),
    (FQtd_Registro));
using TArrColetaNota = std::vector<TColetaNota>;

SS_TRANSFER_CLASS(utColetaNota, TListaColetaNota,
    (FListaColetaNota, TArrColetaNota));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ColetaNotaToJSON(const TListaColetaNota* lista);
// The same, appended to `out` (the response buffer).
void ColetaNotaToJSON(const TListaColetaNota* lista, std::string& out);

}  // namespace syncservice::transfer
