#pragma once
// Transfer unit utPagamento: payment forms and types of customers.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utPagamento, TPagamento,
    (FCd_Cliente),
    (FCd_Forma_Pagto),
    (FDs_Forma_Pagto),
    (FAo_Operacao_Forma_Pagto),
    (FCd_Tipo_Pagto),
    (FDs_Tipo_Pagto),
    (FQtd_Registro));
using TArrPagamento = std::vector<TPagamento>;

SS_TRANSFER_CLASS(utPagamento, TListaPagamento,
    (FListaPagamento, TArrPagamento));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string PagamentoToJSON(const TListaPagamento* lista);
// The same, appended to `out` (the response buffer).
void PagamentoToJSON(const TListaPagamento* lista, std::string& out);

}  // namespace syncservice::transfer
