#pragma once
// Field service: the technicians' service orders (lines of quotations and budgets) with their
// appropriations, worked time and equipment; the technicians and the services they may add; and
// the uploads of appropriations (SincronizarApropriacao) and of photos filed under a scanned code
// (SincronizarFotos), which are remote methods of TServerMethods1 defined beside these.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/regional.h"
#include "server/call.h"
#include "transfer/utOperadorTecnica.h"
#include "transfer/utOrdemServico.h"
#include "transfer/utServico.h"

namespace syncservice::methods {

// The service lines the technician may work on, with equipment, his open appropriations and
// their intervals. vCdOrdemServico, when not empty, restricts the new-style quotations to one.
std::unique_ptr<transfer::TListaOrdemServico> GetListaOrdemServico(server::Call& call, const std::string& vData,
                                                                   const std::string& vCd_Operador,
                                                                   const std::string& vTipo,
                                                                   const std::string& vCdOrdemServico, int vInicio,
                                                                   int vFim);
// Every active mobile technician, by code.
std::unique_ptr<transfer::TListaOperadorTecnica> GetListaOperadorTecnica(server::Call& call,
                                                                         const std::string& vData,
                                                                         const std::string& vCd_Operador,
                                                                         const std::string& vTipo, int vInicio,
                                                                         int vFim);
// The services of the price indices enabled for the technician, priced for private customers.
std::unique_ptr<transfer::TListaServico> GetListaServico(server::Call& call, const std::string& vData,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         int vInicio, int vFim);

namespace fieldservice {

// An ERP folder text with exactly one trailing backslash: one trailing backslash is removed,
// then one is appended ("" becomes "\").
std::string withOneBackslash(std::string_view folder);

// The VALOR of parameter CAMINHO_IMAGEM_SERVICO, the folder of the service images.
std::string CaminhoImagemServico(server::Call& call);

// The supplier of a scanned record ("" when it has none): vTipo is the record kind ("ENTRADA",
// "COPAGAR", "FORNECE" or "LGPDFOR", "SERVTER" with service;supplier, any other: a collection).
std::string RetornaCodigoFornecedor(server::Call& call, const std::string& vTipo, const std::string& vCodigo);

// A date-time typed on a device: "dd/mm/yyyy", "dd/mm/yyyy hh:nn" or "dd/mm/yyyy hh:nn:ss".
// Throws std::invalid_argument for anything else, an impossible date included.
regional::DateTime parseDateTime(std::string_view text);

}  // namespace fieldservice
// Remote methods of this part of the domain (its table: methods.cpp).
bool SincronizarApropriacao(server::Call& call, const server::JsonValue& JSONOrdemServico);
bool SincronizarFotos(server::Call& call, const server::JsonValue& JSONFotos);

}  // namespace syncservice::methods
