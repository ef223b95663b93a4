#pragma once
// Transfer unit utModulo: mobile modules and the access an operator has to each.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utModulo, TModulo,
    (FCd_Modulo),
    (FDescricao),
    (FAcesso),
    (FCd_Operador),
    (FQtd_Registro));
using TArrModulo = std::vector<TModulo>;

SS_TRANSFER_CLASS(utModulo, TListaModulo,
    (FListaModulo, TArrModulo));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ModuloToJSON(const TListaModulo* lista);
// The same, appended to `out` (the response buffer).
void ModuloToJSON(const TListaModulo* lista, std::string& out);

}  // namespace syncservice::transfer
