#pragma once
// Restaurant: what the waiters' devices keep offline (tables, open tabs, dishes, complements,
// dish groups and pictures, dishes of the week) and what they send back (customers on tabs,
// launches of dishes, bill-closing requests). The uploads, the status check and the bill notice
// are remote methods of TServerMethods1 defined beside these list builders.
//
// vData is accepted by every download and used by none; vCd_Operador only where said.
#include <memory>
#include <string>

#include "server/call.h"
#include "transfer/utComanda.h"
#include "transfer/utGrupo_Produto.h"
#include "transfer/utImagem_Produto.h"
#include "transfer/utMesa.h"
#include "transfer/utProduto.h"
#include "transfer/utProdutoComplemento.h"
#include "transfer/utProduto_Semana.h"

namespace syncservice::methods {

// The active tables, by description.
std::unique_ptr<transfer::TListaMesa> GetListaMesa(server::Call& call, const std::string& vData,
                                                   const std::string& vCd_Operador, const std::string& vTipo,
                                                   int vInicio, int vFim);
// The open tabs, by number.
std::unique_ptr<transfer::TListaComanda> GetListaComanda(server::Call& call, const std::string& vData,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         int vInicio, int vFim);
// Every dish complement, by dish and description.
std::unique_ptr<transfer::TListaProdutoComplemento> GetListaProdutoComplemento(server::Call& call,
                                                                               const std::string& vData,
                                                                               const std::string& vCd_Operador,
                                                                               const std::string& vTipo, int vInicio,
                                                                               int vFim);
// The active dishes sent to devices that the operator's principal stock holds, by code.
std::unique_ptr<transfer::TListaProduto> GetListaProduto_Restaurante(server::Call& call,
                                                                     const std::string& vData,
                                                                     const std::string& vCd_Operador,
                                                                     const std::string& vTipo, int vInicio, int vFim);
// The active groups marked for the restaurant, by name, each with its picture; vCd_Operador names
// the picture folder only (Imagem_Mobile/<operator>, emptied and filled by the call).
std::unique_ptr<transfer::TListaGrupo_Produto> GetListaGrupo_Restaurante(server::Call& call,
                                                                         const std::string& vData,
                                                                         const std::string& vCd_Operador,
                                                                         const std::string& vTipo, int vInicio,
                                                                         int vFim);
// The newest picture for devices of each dish in the operator's principal stock, by dish; dishes
// without one are not listed. The copies go to the operator's picture folder.
std::unique_ptr<transfer::TListaImagem_Produto> GetListaImagemProduto_Restaurante(server::Call& call,
                                                                                  const std::string& vData,
                                                                                  const std::string& vCd_Operador,
                                                                                  const std::string& vTipo,
                                                                                  int vInicio, int vFim);
// The weekdays of the active dishes sent to devices, by dish.
std::unique_ptr<transfer::TListaProduto_Semana> GetListaProduto_Semana(server::Call& call,
                                                                       const std::string& vData,
                                                                       const std::string& vCd_Operador,
                                                                       const std::string& vTipo, int vInicio,
                                                                       int vFim);

// Remote methods of this part of the domain (its table: methods.cpp).
bool SincronizarControleClienteComanda(server::Call& call, const server::JsonValue& JSONControleClienteComanda);
bool SincronizarLancamento(server::Call& call, const server::JsonValue& JSONLancamento);
bool SincronizarFechamentoRestaurante(server::Call& call, const server::JsonValue& JSONFechamentoRestaurante);
std::string VerificaStatusComandaMesa(server::Call& call, const std::string& vTipoMov, const std::string& vTipo, const std::string& vCodigo);
bool SolicitaFechamentoRestaurante(server::Call& call, const std::string& vCdOperador, const std::string& vMensagem);

}  // namespace syncservice::methods
