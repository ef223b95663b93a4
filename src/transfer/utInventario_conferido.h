#pragma once
// Transfer unit utInventario_conferido: counted quantities of inventory items.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utInventario_conferido, TInventario_conferido,
    (FNreg),
    (FQuantidade),
    (FCd_Produto),
    (FNr_Inventario));
using TArrInventario_conferido = std::vector<TInventario_conferido>;

SS_TRANSFER_CLASS(utInventario_conferido, TListaInventario_conferido,
    (FListaInventario_conferido, TArrInventario_conferido));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaInventario_conferido document.
std::unique_ptr<TListaInventario_conferido> JSONToInventario_conferido(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
