#pragma once
// Waste collection: the collections still to check with their residue and recyclable items, the
// collectable products, the customers' contracts and the classification tables for the crews'
// devices. The upload of checked collections (SincronizarColeta) is a remote method of
// TServerMethods1 defined beside these.
#include <memory>
#include <string>
#include <string_view>

#include "server/call.h"
#include "transfer/utColeta.h"
#include "transfer/utColetaNota.h"
#include "transfer/utColetaProduto.h"
#include "transfer/utColetaProdutoCliente.h"
#include "transfer/utColetaTipo.h"
#include "transfer/utItemColetaReciclado.h"
#include "transfer/utItemColetaResiduo.h"

namespace syncservice::methods {

// The collections of the collection view; vTipoColeta "S" keeps those whose residues are not all
// checked, "R" those whose recyclables are not, and sets each one's FStatus ("Não conferido" while
// none of the kind's items is checked, "Parcialmente conferido" after); any other value keeps
// every collection with an empty FStatus. vData and vCd_Operador are not used.
std::unique_ptr<transfer::TListaColeta> GetListaColeta(server::Call& call, const std::string& vData,
                                                       const std::string& vCd_Operador,
                                                       const std::string& vTipoColeta, const std::string& vTipo,
                                                       int vInicio, int vFim);
// The standard-signature downloads; vData and vCd_Operador are not used.
std::unique_ptr<transfer::TListaColetaNota> GetListaColetaNota(server::Call& call, const std::string& vData,
                                                               const std::string& vCd_Operador,
                                                               const std::string& vTipo, int vInicio, int vFim);
std::unique_ptr<transfer::TListaColetaTipo> GetListaColetaTipo(server::Call& call, const std::string& vData,
                                                               const std::string& vCd_Operador,
                                                               const std::string& vTipo, int vInicio, int vFim);
std::unique_ptr<transfer::TListaColetaProduto> GetListaColetaProduto(server::Call& call,
                                                                     const std::string& vData,
                                                                     const std::string& vCd_Operador,
                                                                     const std::string& vTipo, int vInicio, int vFim);
std::unique_ptr<transfer::TListaColetaProdutoCliente> GetListaColetaProdutoCliente(
    server::Call& call, const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo,
    int vInicio, int vFim);
std::unique_ptr<transfer::TListaItemColetaReciclado> GetListaItemColetaReciclado(
    server::Call& call, const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo,
    int vInicio, int vFim);
std::unique_ptr<transfer::TListaItemColetaResiduo> GetListaItemColetaResiduo(
    server::Call& call, const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo,
    int vInicio, int vFim);


// Remote methods of this part of the domain (its table: methods.cpp).
bool SincronizarColeta(server::Call& call, const server::JsonValue& JSONColetaConferido);

}  // namespace syncservice::methods
