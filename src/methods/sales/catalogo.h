#pragma once
// The sales catalogue (products, groups, stock, price tables, scaled prices, bar codes, product
// pictures) and the customers' commercial terms (contracts, payment forms, cancellation reasons):
// the list builders behind the GetJSONLista wrappers, in the standard download modes. vData is
// logged where a builder says so and otherwise not used.
#include <memory>
#include <string>

#include "server/call.h"
#include "transfer/utCodigo_Barra.h"
#include "transfer/utContratoProduto.h"
#include "transfer/utEscalonado.h"
#include "transfer/utEstoque.h"
#include "transfer/utGrupo_Produto.h"
#include "transfer/utImagem_Produto.h"
#include "transfer/utPagamento.h"
#include "transfer/utProduto.h"
#include "transfer/utStatusCancela.h"
#include "transfer/utTabela_Preco.h"

namespace syncservice::methods {

// An operator code is empty (it then matches nothing) or a whole number; anything else is
// refused with server::ParamError before a statement runs.
void checkOperatorCode(const std::string& vCd_Operador);

// Active, mobile-enabled products of the operator's groups that are in the operator's own stock.
std::unique_ptr<transfer::TListaProduto> GetListaProduto(server::Call& call, const std::string& vData,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         int vInicio, int vFim);
// The operator's groups with an active product in the operator's stock.
std::unique_ptr<transfer::TListaGrupo_Produto> GetListaGrupo_Produto(server::Call& call,
                                                                     const std::string& vData,
                                                                     const std::string& vCd_Operador,
                                                                     const std::string& vTipo, int vInicio, int vFim);
// The stock of those products, by name.
std::unique_ptr<transfer::TListaEstoque> GetListaEstoque(server::Call& call, const std::string& vData,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         int vInicio, int vFim);
// The price tables valid today that the operator may use (logs vData first).
std::unique_ptr<transfer::TListaTabela_Preco> GetListaTabela_Preco(server::Call& call,
                                                                   const std::string& vData,
                                                                   const std::string& vCd_Operador,
                                                                   const std::string& vTipo, int vInicio, int vFim);
// Products with quantity-scaled prices, each with its tiers.
std::unique_ptr<transfer::TListaEscalonado> GetListaEscalonado(server::Call& call, const std::string& vData,
                                                               const std::string& vCd_Operador,
                                                               const std::string& vTipo, int vInicio, int vFim);
// Bar codes of the products waiting in open stock entries; the same for every operator.
std::unique_ptr<transfer::TListaCodigo_Barra> GetListaCodigo_Barra(server::Call& call,
                                                                   const std::string& vData,
                                                                   const std::string& vCd_Operador,
                                                                   const std::string& vTipo, int vInicio, int vFim);
// The newest device picture of each product the operator gets, compressed into the operator's
// picture folder and sent as Base64 (see server/pictures.h).
std::unique_ptr<transfer::TListaImagem_Produto> GetListaImagem_Produto(server::Call& call,
                                                                       const std::string& vCd_Operador,
                                                                       const std::string& vTipo, int vInicio,
                                                                       int vFim);

// Contract items of the operator's mobile customers (own and standard contracts).
std::unique_ptr<transfer::TListaContratoProduto> GetListaContratoProduto(server::Call& call,
                                                                         const std::string& vData,
                                                                         const std::string& vCd_Operador,
                                                                         const std::string& vTipo, int vInicio,
                                                                         int vFim);
// Payment forms and types of the operator's customers, and the general valid combinations.
std::unique_ptr<transfer::TListaPagamento> GetListaPagamento(server::Call& call, const std::string& vData,
                                                             const std::string& vCd_Operador, const std::string& vTipo,
                                                             int vInicio, int vFim);
// The order cancellation reasons (logs vData first); the same for every operator.
std::unique_ptr<transfer::TListaStatusCancela> GetListaStatusCancela(server::Call& call,
                                                                     const std::string& vData,
                                                                     const std::string& vCd_Operador,
                                                                     const std::string& vTipo, int vInicio, int vFim);

}  // namespace syncservice::methods
