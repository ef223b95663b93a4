#pragma once
// Transfer unit utLogistica: deliveries with their items, photos and packed volumes (download and
// upload).
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utLogistica, TItensLogistica,
    (FNreg_Itens),
    (FNreg_Conferencia),
    (FCd_Produto),
    (FNo_Produto),
    (FQuantidade),
    (FQuantidade_Original),
    (FCd_Item_Logistica));
using TArrItensLogistica = std::vector<TItensLogistica>;

SS_TRANSFER_CLASS(utLogistica, TLogisticaFoto,
    (FFoto),
    (FDt_Foto),
    (FLatitude),
    (FLongitude),
    (FTipo_Foto));
using TArrLogisticaFoto = std::vector<TLogisticaFoto>;

SS_TRANSFER_CLASS(utLogistica, TVolumeItensLogistica,
    (FCd_Volume_Itens_Logistica),
    (FCd_Item_Logistica),
    (FQuantidade));
using TArrVolumeItensLogistica = std::vector<TVolumeItensLogistica>;

SS_TRANSFER_CLASS(utLogistica, TVolumeLogistica,
    (FCd_Volume_Logistica),
    (FNr_Volume),
    (FCodigo_Barra),
    (FVolumeItensLogistica, TArrVolumeItensLogistica));
using TArrVolumeLogistica = std::vector<TVolumeLogistica>;

SS_TRANSFER_CLASS(utLogistica, TLogistica,
    (FCd_Logistica),
    (FTipo_Venda),
    (FNr_Venda),
    (FStatus),
    (FTipo),
    (FCd_Cliente),
    (FNreg_Endereco),
    (FCd_Transportadora),
    (FCd_Romaneio),
    (FNr_Nota),
    (FDt_Designacao),
    (FObs_Designacao),
    (FCd_Retirada),
    (FQtd_Registro),
    (FLatitude),
    (FLongitude),
    (FCd_Fornecedor),
    (FObs_Entrega),
    (FAssinatura_Romaneio),
    (FAssinatura_Imagem),
    (FDt_Entrega),
    (FItensLogistica, TArrItensLogistica),
    (FLogisticaFoto, TArrLogisticaFoto),
    (FVolumeLogistica, TArrVolumeLogistica));
using TArrLogistica = std::vector<TLogistica>;

SS_TRANSFER_CLASS(utLogistica, TListaLogistica,
    (FListaLogistica, TArrLogistica));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string LogisticaToJSON(const TListaLogistica* lista);
// The same, appended to `out` (the response buffer).
void LogisticaToJSON(const TListaLogistica* lista, std::string& out);

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaLogistica document.
std::unique_ptr<TListaLogistica> JSONToLogistica(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
