#pragma once
// Transfer unit utMesa: restaurant tables.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utMesa, TMesa,
    (FCd_Local_Rest),
    (FDescricao),
    (FNr_Local_Rest),
    (FQtd_Registro));
using TArrMesa = std::vector<TMesa>;

SS_TRANSFER_CLASS(utMesa, TListaMesa,
    (FListaMesa, TArrMesa));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string MesaToJSON(const TListaMesa* lista);
// The same, appended to `out` (the response buffer).
void MesaToJSON(const TListaMesa* lista, std::string& out);

}  // namespace syncservice::transfer
