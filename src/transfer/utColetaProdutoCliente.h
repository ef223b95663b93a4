#pragma once
// Transfer unit utColetaProdutoCliente: collection products per customer.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utColetaProdutoCliente, TColetaProdutoCliente,
    (FCd_Produto),
    (FCd_Cliente),
    (FAo_Contrato),
    (FQtd_Registro));
using TArrColetaProdutoCliente = std::vector<TColetaProdutoCliente>;

SS_TRANSFER_CLASS(utColetaProdutoCliente, TListaColetaProdutoCliente,
    (FListaColetaProdutoCliente, TArrColetaProdutoCliente));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ColetaProdutoClienteToJSON(const TListaColetaProdutoCliente* lista);
// The same, appended to `out` (the response buffer).
void ColetaProdutoClienteToJSON(const TListaColetaProdutoCliente* lista, std::string& out);

}  // namespace syncservice::transfer
