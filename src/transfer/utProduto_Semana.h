#pragma once
// Transfer unit utProduto_Semana: week days on which a dish is offered.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utProduto_Semana, TProduto_Semana,
    (FCd_Produto),
    (FDia_Semana),
    (FQtd_Registro));
using TArrProduto_Semana = std::vector<TProduto_Semana>;

SS_TRANSFER_CLASS(utProduto_Semana, TListaProduto_Semana,
    (FListaProduto_Semana, TArrProduto_Semana));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Produto_SemanaToJSON(const TListaProduto_Semana* lista);
// The same, appended to `out` (the response buffer).
void Produto_SemanaToJSON(const TListaProduto_Semana* lista, std::string& out);

}  // namespace syncservice::transfer
