#pragma once
// Transfer unit utGrupo_Produto: product groups, with their pictures.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utGrupo_Produto, TGrupo_Produto,
    (FCd_Grupo),
    (FNo_Grupo),
    (FImagem),
    (FQtd_Registro));
using TArrGrupo_Produto = std::vector<TGrupo_Produto>;

SS_TRANSFER_CLASS(utGrupo_Produto, TListaGrupo_Produto,
    (FListaGrupo_Produto, TArrGrupo_Produto));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Grupo_ProdutoToJSON(const TListaGrupo_Produto* lista);
// The same, appended to `out` (the response buffer).
void Grupo_ProdutoToJSON(const TListaGrupo_Produto* lista, std::string& out);

}  // namespace syncservice::transfer
