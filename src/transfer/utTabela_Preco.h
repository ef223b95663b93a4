#pragma once
// Transfer unit utTabela_Preco: price tables.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utTabela_Preco, TTabela_Preco,
    (FAo_Vl_Custo),
    (FLucro_Produto),
    (FNreg_Itens),
    (FCd_Tabela),
    (FCd_Grupo),
    (FCd_Categoria),
    (FSupervisao),
    (FNivel_Aprovacao),
    (FCor),
    (FQtd_Registro));
using TArrTabela_Preco = std::vector<TTabela_Preco>;

SS_TRANSFER_CLASS(utTabela_Preco, TListaTabela_Preco,
    (FListaTabela_Preco, TArrTabela_Preco));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Tabela_PrecoToJSON(const TListaTabela_Preco* lista);
// The same, appended to `out` (the response buffer).
void Tabela_PrecoToJSON(const TListaTabela_Preco* lista, std::string& out);

}  // namespace syncservice::transfer
