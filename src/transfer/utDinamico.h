#pragma once
// Transfer unit utDinamico: captions and rules of the dynamic sales fields.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utDinamico, TDinamico,
    (FAo_Obriga),
    (FDinamico1),
    (FDinamico2),
    (FQtd_Paginacao_Produto));
using TArrDinamico = std::vector<TDinamico>;

SS_TRANSFER_CLASS(utDinamico, TListaDinamico,
    (FListaDinamico, TArrDinamico));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string DinamicoToJSON(const TListaDinamico* lista);
// The same, appended to `out` (the response buffer).
void DinamicoToJSON(const TListaDinamico* lista, std::string& out);

}  // namespace syncservice::transfer
