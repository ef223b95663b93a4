#pragma once
// Transfer unit utCodigo_Barra: bar codes of products and packages.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utCodigo_Barra, TCodigo_Barra,
    (FCd_Produto),
    (FCd_Produto_Original),
    (FCodigo_Barra),
    (FQuantidade),
    (FQtd_Registro));
using TArrCodigo_Barra = std::vector<TCodigo_Barra>;

SS_TRANSFER_CLASS(utCodigo_Barra, TListaCodigo_Barra,
    (FListaCodigo_Barra, TArrCodigo_Barra));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Codigo_BarraToJSON(const TListaCodigo_Barra* lista);
// The same, appended to `out` (the response buffer).
void Codigo_BarraToJSON(const TListaCodigo_Barra* lista, std::string& out);

}  // namespace syncservice::transfer
