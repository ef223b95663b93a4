#pragma once
// Transfer unit utOperador: operators of the devices, with their passwords and settings.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utOperador, TOperador,
    (FCd_Operador),
    (FNo_Operador),
    (FSenha),
    (FSupervisao),
    (FNivel_Aprovacao),
    (FCd_Categoria),
    (FTabela_Preco),
    (FAo_Ambiental),
    (FCd_Estoque),
    (FAo_Libera_Rel_Comissao),
    (FQtd_Registro),
    (FAo_Ordem_Sequencial));
using TArrOperador = std::vector<TOperador>;

SS_TRANSFER_CLASS(utOperador, TListaOperador,
    (FListaOperador, TArrOperador));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string OperadorToJSON(const TListaOperador* lista);
// The same, appended to `out` (the response buffer).
void OperadorToJSON(const TListaOperador* lista, std::string& out);

}  // namespace syncservice::transfer
