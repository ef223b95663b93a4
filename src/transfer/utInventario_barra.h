#pragma once
// Transfer unit utInventario_barra: bar codes of the products of an inventory.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utInventario_barra, TInventario_barra,
    (FCd_Produto),
    (FCd_Produto_Original),
    (FDescricao),
    (FCodigo_Barra),
    (FQuantidade),
    (FQtd_Registro));
using TArrInventario_barra = std::vector<TInventario_barra>;

SS_TRANSFER_CLASS(utInventario_barra, TListaInventario_barra,
    (FListaInventario_barra, TArrInventario_barra));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Inventario_barraToJSON(const TListaInventario_barra* lista);
// The same, appended to `out` (the response buffer).
void Inventario_barraToJSON(const TListaInventario_barra* lista, std::string& out);

}  // namespace syncservice::transfer
