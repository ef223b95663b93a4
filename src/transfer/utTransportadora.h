#pragma once
// Transfer unit utTransportadora: carriers, with their mobile passwords.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utTransportadora, TTransportadora,
    (FCd_Transportadora),
    (FNo_Transportadora),
    (FNo_Abreviado),
    (FSenha),
    (FPermite_Designar),
    (FQtd_Registro));
using TArrTransportadora = std::vector<TTransportadora>;

SS_TRANSFER_CLASS(utTransportadora, TListaTransportadora,
    (FListaTransportadora, TArrTransportadora));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string TransportadoraToJSON(const TListaTransportadora* lista);
// The same, appended to `out` (the response buffer).
void TransportadoraToJSON(const TListaTransportadora* lista, std::string& out);

}  // namespace syncservice::transfer
