#pragma once
// Transfer unit utFornecedor: suppliers of deliveries.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utFornecedor, TFornecedor,
    (FCd_Fornecedor),
    (FDs_Fornecedor),
    (FEndereco),
    (FBairro),
    (FCEP),
    (FCidade),
    (FEstado),
    (FTelefone),
    (FCelular),
    (FQtd_Registro));
using TArrFornecedor = std::vector<TFornecedor>;

SS_TRANSFER_CLASS(utFornecedor, TListaFornecedor,
    (FListaFornecedor, TArrFornecedor));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string FornecedorToJSON(const TListaFornecedor* lista);
// The same, appended to `out` (the response buffer).
void FornecedorToJSON(const TListaFornecedor* lista, std::string& out);

}  // namespace syncservice::transfer
