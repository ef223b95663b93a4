#pragma once
// Transfer unit utDadosBasico: basic data: the server date and the synchronisation control date.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utDadosBasico, TDadosBasico,
    (FData),
    (FDataControle));
using TArrDadosBasico = std::vector<TDadosBasico>;

SS_TRANSFER_CLASS(utDadosBasico, TListaDadosBasico,
    (FListaDadosBasico, TArrDadosBasico));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string DadosBasicoToJSON(const TListaDadosBasico* lista);
// The same, appended to `out` (the response buffer).
void DadosBasicoToJSON(const TListaDadosBasico* lista, std::string& out);

}  // namespace syncservice::transfer
