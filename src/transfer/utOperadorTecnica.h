#pragma once
// Transfer unit utOperadorTecnica: technicians.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utOperadorTecnica, TOperadorTecnica,
    (FCd_Operador),
    (FNo_Operador),
    (FQtd_Registro));
using TArrOperadorTecnica = std::vector<TOperadorTecnica>;

SS_TRANSFER_CLASS(utOperadorTecnica, TListaOperadorTecnica,
    (FListaOperadorTecnica, TArrOperadorTecnica));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string OperadorTecnicaToJSON(const TListaOperadorTecnica* lista);
// The same, appended to `out` (the response buffer).
void OperadorTecnicaToJSON(const TListaOperadorTecnica* lista, std::string& out);

}  // namespace syncservice::transfer
