#pragma once
// Transfer unit utParametro: eRP parameters passed to the devices as key and value.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utParametro, TParametro,
    (FChave),
    (FValor));
using TArrParametro = std::vector<TParametro>;

SS_TRANSFER_CLASS(utParametro, TListaParametro,
    (FListaParametro, TArrParametro));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ParametroToJSON(const TListaParametro* lista);
// The same, appended to `out` (the response buffer).
void ParametroToJSON(const TListaParametro* lista, std::string& out);

}  // namespace syncservice::transfer
