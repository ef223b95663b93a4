#pragma once
// Transfer unit utColetaConferido: checked collections with their photos, item statuses,
// classifications and remarks.
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utColetaConferido, TFotoColetaConferido,
    (FDt_Foto),
    (FFoto),
    (FCd_Item_Coleta_Reciclado));
using TArrFotoColetaConferido = std::vector<TFotoColetaConferido>;

SS_TRANSFER_CLASS(utColetaConferido, TItemColetaConferido,
    (FCd_Item),
    (FStatus));
using TArrItemColetaConferido = std::vector<TItemColetaConferido>;

SS_TRANSFER_CLASS(utColetaConferido, TItemColetaRecClass,
    (FCd_Item),
    (FCd_Coleta_Tipo_Classificacao));
using TArrItemColetaRecClass = std::vector<TItemColetaRecClass>;

SS_TRANSFER_CLASS(utColetaConferido, TColetaObservacaoReciclado,
    (FObservacao),
    (FDt_Observacao),
    (FCd_Operador),
    (FCd_Produto),
    (FCd_Coleta_Nota_Classificacao),
    (FCd_Item_Coleta_Reciclado));
using TArrColetaObservacaoReciclado = std::vector<TColetaObservacaoReciclado>;

SS_TRANSFER_CLASS(utColetaConferido, TColetaObservacaoResiduo,
    (FObservacao),
    (FDt_Observacao),
    (FCd_Operador),
    (FCd_Coleta));
using TArrColetaObservacaoResiduo = std::vector<TColetaObservacaoResiduo>;

SS_TRANSFER_CLASS(utColetaConferido, TColetaConferido,
    (FCd_Coleta),
    (FTipo),
    (FConfere_Peso_Nota),
    (FFotoColetaConferido, TArrFotoColetaConferido),
    (FItemColetaConferido, TArrItemColetaConferido),
    (FItemColetaRecClass, TArrItemColetaRecClass),
    (FColetaObservacaoReciclado, TArrColetaObservacaoReciclado),
    (FColetaObservacaoResiduo, TArrColetaObservacaoResiduo));
using TArrColetaConferido = std::vector<TColetaConferido>;

SS_TRANSFER_CLASS(utColetaConferido, TListaColetaConferido,
    (FListaColetaConferido, TArrColetaConferido));

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaColetaConferido document.
std::unique_ptr<TListaColetaConferido> JSONToColetaConferido(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
