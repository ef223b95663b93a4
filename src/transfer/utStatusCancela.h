#pragma once
// Transfer unit utStatusCancela: reasons for cancelling an order.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utStatusCancela, TStatusCancela,
    (FCd_Motivo),
    (FDs_Motivo),
    (FQtd_Registro));
using TArrStatusCancela = std::vector<TStatusCancela>;

SS_TRANSFER_CLASS(utStatusCancela, TListaStatusCancela,
    (FListaStatusCancela, TArrStatusCancela));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string StatusCancelaToJSON(const TListaStatusCancela* lista);
// The same, appended to `out` (the response buffer).
void StatusCancelaToJSON(const TListaStatusCancela* lista, std::string& out);

}  // namespace syncservice::transfer
