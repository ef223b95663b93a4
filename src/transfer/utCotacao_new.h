#pragma once
// Transfer unit utCotacao_new: open service controls awaiting the exit check.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utCotacao_new, TCotacao_new,
    (FCd_Cotacao),
    (FData),
    (FCd_Cliente),
    (FRazao_Social),
    (FNome_Fantasia),
    (FObservacao),
    (FQtd_Registro));
using TArrCotacao_new = std::vector<TCotacao_new>;

SS_TRANSFER_CLASS(utCotacao_new, TListaCotacao_new,
    (FListaCotacao_new, TArrCotacao_new));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Cotacao_newToJSON(const TListaCotacao_new* lista);
// The same, appended to `out` (the response buffer).
void Cotacao_newToJSON(const TListaCotacao_new* lista, std::string& out);

}  // namespace syncservice::transfer
