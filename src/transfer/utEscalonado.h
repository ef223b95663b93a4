#pragma once
// Transfer unit utEscalonado: quantity-scaled prices of products. A tier holds a list of its own
// kind, which the service always leaves empty.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

struct TEscalonadoItens;
using TArrEscalonadoItens = std::vector<TEscalonadoItens>;

SS_TRANSFER_CLASS(utEscalonado, TEscalonadoItens,
    (FCd_Escalonado),
    (FQtd_Minima),
    (FQtd_Maxima),
    (FValor),
    (FEscalonadoItens, TArrEscalonadoItens));

SS_TRANSFER_CLASS(utEscalonado, TEscalonado,
    (FCd_Produto),
    (FQtd_Registro),
    (FEscalonadoItens, TArrEscalonadoItens));
using TArrEscalonado = std::vector<TEscalonado>;

SS_TRANSFER_CLASS(utEscalonado, TListaEscalonado,
    (FListaEscalonado, TArrEscalonado));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string EscalonadoToJSON(const TListaEscalonado* lista);
// The same, appended to `out` (the response buffer).
void EscalonadoToJSON(const TListaEscalonado* lista, std::string& out);

}  // namespace syncservice::transfer
