#pragma once
// Transfer unit utItemColetaReciclado: recyclable items of collections.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utItemColetaReciclado, TItemColetaReciclado,
    (FCd_Item_Coleta_Reciclado),
    (FCd_Coleta),
    (FCd_Produto),
    (FNo_Produto),
    (FPeso),
    (FDs_Unidade),
    (FStatus_Mobile),
    (FAo_Destruicao),
    (FQtd_Registro));
using TArrItemColetaReciclado = std::vector<TItemColetaReciclado>;

SS_TRANSFER_CLASS(utItemColetaReciclado, TListaItemColetaReciclado,
    (FListaItemColetaReciclado, TArrItemColetaReciclado));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ItemColetaRecicladoToJSON(const TListaItemColetaReciclado* lista);
// The same, appended to `out` (the response buffer).
void ItemColetaRecicladoToJSON(const TListaItemColetaReciclado* lista, std::string& out);

}  // namespace syncservice::transfer
