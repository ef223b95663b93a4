#pragma once
// Transfer unit utColetaTipo: type classifications of collections.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utColetaTipo, TColetaTipo,
    (FCd_Coleta_Tipo_Classificacao),
    (FDescricao),
    (FQtd_Registro));
using TArrColetaTipo = std::vector<TColetaTipo>;

SS_TRANSFER_CLASS(utColetaTipo, TListaColetaTipo,
    (FListaColetaTipo, TArrColetaTipo));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ColetaTipoToJSON(const TListaColetaTipo* lista);
// The same, appended to `out` (the response buffer).
void ColetaTipoToJSON(const TListaColetaTipo* lista, std::string& out);

}  // namespace syncservice::transfer
