#pragma once
// What a device loads before it works offline: operators, module access, parameters, basic data
// and the dynamic sales fields. None of these filters by the operator passed in.
#include <memory>
#include <string>

#include "server/call.h"
#include "transfer/utDadosBasico.h"
#include "transfer/utDinamico.h"
#include "transfer/utModulo.h"
#include "transfer/utOperador.h"
#include "transfer/utParametro.h"

namespace syncservice::methods {

// The active mobile operators with their readable passwords (the devices check log-ins offline
// against FSenha); FAo_Ambiental is filled in page mode only. The key text handed to the database's
// CRIPT is the setting "cript-key" (default "QLRWTA-BNOVK"); it must be the database's own.
std::unique_ptr<transfer::TListaOperador> GetListaOperador(server::Call& call, const std::string& vData,
                                                           const std::string& vCd_Operador, const std::string& vTipo,
                                                           int vInicio, int vFim);
// Every pair of an active mobile operator and a mobile module, with the operator's access to it.
std::unique_ptr<transfer::TListaModulo> GetListaModulo(server::Call& call, const std::string& vData,
                                                       const std::string& vCd_Operador, const std::string& vTipo,
                                                       int vInicio, int vFim);
// The parameters of the "LOGISTICA" or "RESTAURANTE" module; one empty record for anything else.
std::unique_ptr<transfer::TListaParametro> GetListaParametro(server::Call& call, const std::string& vModulo);
std::unique_ptr<transfer::TListaDadosBasico> GetListaDadosBasico(server::Call& call, const std::string& vData,
                                                                 const std::string& vCd_Operador);
std::unique_ptr<transfer::TListaDinamico> GetListaDinamico(server::Call& call, const std::string& vData,
                                                           const std::string& vCd_Operador);

}  // namespace syncservice::methods
