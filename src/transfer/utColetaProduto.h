#pragma once
// Transfer unit utColetaProduto: products of collections.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utColetaProduto, TColetaProduto,
    (FCd_Produto),
    (FNo_Produto),
    (FQtd_Registro));
using TArrColetaProduto = std::vector<TColetaProduto>;

SS_TRANSFER_CLASS(utColetaProduto, TListaColetaProduto,
    (FListaColetaProduto, TArrColetaProduto));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ColetaProdutoToJSON(const TListaColetaProduto* lista);
// The same, appended to `out` (the response buffer).
void ColetaProdutoToJSON(const TListaColetaProduto* lista, std::string& out);

}  // namespace syncservice::transfer
