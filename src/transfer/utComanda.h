#pragma once
// Transfer unit utComanda: restaurant tabs.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utComanda, TComanda,
    (FCd_Comanda),
    (FNr_Comanda),
    (FQtd_Registro));
using TArrComanda = std::vector<TComanda>;

SS_TRANSFER_CLASS(utComanda, TListaComanda,
    (FListaComanda, TArrComanda));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ComandaToJSON(const TListaComanda* lista);
// The same, appended to `out` (the response buffer).
void ComandaToJSON(const TListaComanda* lista, std::string& out);

}  // namespace syncservice::transfer
