#pragma once
// Transfer unit utOrdemServico: service orders with their appropriations, worked time and photos
// (download and upload).
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utOrdemServico, TOrdemServicoHora,
    (FCd_Ordem_Servico_Hora),
    (FNreg_Mobile),
    (FHora_Inicio),
    (FHora_Fim),
    (FObservacao),
    (FLatitude_Ini),
    (FLongitude_Ini),
    (FLatitude_Fim),
    (FLongitude_Fim));
using TArrOrdemServicoHora = std::vector<TOrdemServicoHora>;

SS_TRANSFER_CLASS(utOrdemServico, TOrdemServicoApropriado,
    (FCd_Serv_Apro_Orc),
    (FCd_Operador),
    (FDt_Ini_Prev),
    (FDt_Fim_Prev),
    (FDt_Ini_Real),
    (FDt_Fim_Real),
    (FStatus),
    (FObservacao_Operador),
    (FOrdemServicoHora, TArrOrdemServicoHora));
using TArrOrdemServicoApropriado = std::vector<TOrdemServicoApropriado>;

SS_TRANSFER_CLASS(utOrdemServico, TOrdemServicoFoto,
    (FImagem),
    (FDataFoto),
    (FLatitude),
    (FLongitude));
using TArrOrdemServicoFoto = std::vector<TOrdemServicoFoto>;

SS_TRANSFER_CLASS(utOrdemServico, TOrdemServico,
    (FNreg),
    (FTipo),
    (FCd_Cotacao),
    (FCd_Sequencia),
    (FCd_Servico),
    (FNo_Servico),
    (FCd_Cliente),
    (FNo_Cliente),
    (FCd_Indice),
    (FNo_Indice),
    (FQtd_Horas),
    (FQtd_Horas_Tratada),
    (FObservacao),
    (FPlaca),
    (FQtd_Registro),
    (FImagem_Assinatura),
    (FCodigo_Mobile),
    (FCd_Numero_Serie),
    (FMarca),
    (FDefeito),
    (FDt_Previsao),
    (FNo_Contato),
    (FTelefone),
    (FEndereco),
    (FApropriado_Outro_Operador),
    (FOrdemServicoApropriado, TArrOrdemServicoApropriado),
    (FOrdemServicoFoto, TArrOrdemServicoFoto));
using TArrOrdemServico = std::vector<TOrdemServico>;

SS_TRANSFER_CLASS(utOrdemServico, TListaOrdemServico,
    (FListaOrdemServico, TArrOrdemServico));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string OrdemServicoToJSON(const TListaOrdemServico* lista);
// The same, appended to `out` (the response buffer).
void OrdemServicoToJSON(const TListaOrdemServico* lista, std::string& out);

// The list a device uploaded; nullptr when `json` is the JSON literal null.
// Throws ConversionError for anything else that is not a TListaOrdemServico document.
std::unique_ptr<TListaOrdemServico> JSONToOrdemServico(std::string_view json, const ReadLimits& limits = {});

}  // namespace syncservice::transfer
