#pragma once
// Transfer unit utInventario: open inventories with their items.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utInventario, TItensInventario,
    (FNreg),
    (FCd_Produto),
    (FCd_Produto_Original),
    (FDescricao),
    (FQtd_Conferida),
    (FDsPlano_Contas),
    (FDsEndereco),
    (FDsGrupo),
    (FDsFabricante));
using TArrItensInventario = std::vector<TItensInventario>;

SS_TRANSFER_CLASS(utInventario, TInventario,
    (FNr_Inventario),
    (FDt_Inventario),
    (FCd_Estoque),
    (FDescricao),
    (FQtd_Registro),
    (FItensInventario, TArrItensInventario));
using TArrInventario = std::vector<TInventario>;

SS_TRANSFER_CLASS(utInventario, TListaInventario,
    (FListaInventario, TArrInventario));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string InventarioToJSON(const TListaInventario* lista);
// The same, appended to `out` (the response buffer).
void InventarioToJSON(const TListaInventario* lista, std::string& out);

}  // namespace syncservice::transfer
