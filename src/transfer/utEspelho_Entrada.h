#pragma once
// Transfer unit utEspelho_Entrada: stock entries awaiting the receiving check, with their lines.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utEspelho_Entrada, TItensEspelho_Entrada,
    (FCd_Produto),
    (FCd_Codigo_Barra),
    (FCd_Codigo_Original),
    (FNo_Produto),
    (FCd_Unidade),
    (FDs_Unidade),
    (FUtiliza_Lote),
    (FQuantidade),
    (FNreg),
    (FLote_Automatico),
    (FObriga_Vencimento));
using TArrItensEspelho_Entrada = std::vector<TItensEspelho_Entrada>;

SS_TRANSFER_CLASS(utEspelho_Entrada, TEspelho_Entrada,
    (FNr_Entrada),
    (FDt_Entrada),
    (FCd_Fornecedor),
    (FNo_Fornecedor),
    (FNr_Documento),
    (FQtd_Registro),
    (FItensEspelho_Entrada, TArrItensEspelho_Entrada));
using TArrEspelho_Entrada = std::vector<TEspelho_Entrada>;

SS_TRANSFER_CLASS(utEspelho_Entrada, TListaEspelho_Entrada,
    (FListaEspelho_Entrada, TArrEspelho_Entrada));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string Espelho_EntradaToJSON(const TListaEspelho_Entrada* lista);
// The same, appended to `out` (the response buffer).
void Espelho_EntradaToJSON(const TListaEspelho_Entrada* lista, std::string& out);

}  // namespace syncservice::transfer
