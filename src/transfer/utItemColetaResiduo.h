#pragma once
// Transfer unit utItemColetaResiduo: residue items of collections.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utItemColetaResiduo, TItemColetaResiduo,
    (FCd_Item_Coleta_Residuo),
    (FCd_Coleta),
    (FCd_Residuo),
    (FPeso),
    (FDescricao),
    (FStatus_Mobile),
    (FQtd_Registro));
using TArrItemColetaResiduo = std::vector<TItemColetaResiduo>;

SS_TRANSFER_CLASS(utItemColetaResiduo, TListaItemColetaResiduo,
    (FListaItemColetaResiduo, TArrItemColetaResiduo));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ItemColetaResiduoToJSON(const TListaItemColetaResiduo* lista);
// The same, appended to `out` (the response buffer).
void ItemColetaResiduoToJSON(const TListaItemColetaResiduo* lista, std::string& out);

}  // namespace syncservice::transfer
