#pragma once
// Transfer unit utEstoque: stock quantities of products.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utEstoque, TEstoque,
    (FCd_Produto),
    (FQuantidade),
    (FQtd_Registro));
using TArrEstoque = std::vector<TEstoque>;

SS_TRANSFER_CLASS(utEstoque, TListaEstoque,
    (FListaEstoque, TArrEstoque));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string EstoqueToJSON(const TListaEstoque* lista);
// The same, appended to `out` (the response buffer).
void EstoqueToJSON(const TListaEstoque* lista, std::string& out);

}  // namespace syncservice::transfer
