#pragma once
// Transfer unit utServico: services by index.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utServico, TServico,
    (FCd_Indice),
    (FDs_Indice),
    (FCd_Servico),
    (FDs_Servico),
    (FValor),
    (FQtd_Registro));
using TArrServico = std::vector<TServico>;

SS_TRANSFER_CLASS(utServico, TListaServico,
    (FListaServico, TArrServico));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ServicoToJSON(const TListaServico* lista);
// The same, appended to `out` (the response buffer).
void ServicoToJSON(const TListaServico* lista, std::string& out);

}  // namespace syncservice::transfer
