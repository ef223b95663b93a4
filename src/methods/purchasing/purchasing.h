#pragma once
// Purchasing and receiving: the open service controls with their serial-numbered lines and the
// serial numbers available for them, and the stock entries waiting for their blind check. The
// uploads (SincronizarCotacao_new, SincronizarCompra, SincronizarEspelho), the serial-number
// movement and the lot generator are members of TServerMethods1 defined beside these.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "server/call.h"
#include "transfer/utCotacao_new.h"
#include "transfer/utEspelho_Entrada.h"
#include "transfer/utNrSerie_Cotacao_new.h"
#include "transfer/utProdutos_Cotacao_new.h"

namespace syncservice::methods {

// vData and vCd_Operador are not used by any of the four: each returns everything that is open.
std::unique_ptr<transfer::TListaCotacao_new> GetListaCotacao_new(server::Call& call, const std::string& vData,
                                                                 const std::string& vCd_Operador,
                                                                 const std::string& vTipo, int vInicio, int vFim);
std::unique_ptr<transfer::TListaProdutos_Cotacao_new> GetListaProdutos_Cotacao_new(
    server::Call& call, const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo,
    int vInicio, int vFim);
std::unique_ptr<transfer::TListaNrSerie_Cotacao_new> GetListaNrSerie_Cotacao_new(
    server::Call& call, const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo,
    int vInicio, int vFim);
// At most nine entries: the first nine by number.
std::unique_ptr<transfer::TListaEspelho_Entrada> GetListaEspelho_Entrada(server::Call& call,
                                                                         const std::string& vData,
                                                                         const std::string& vCd_Operador,
                                                                         const std::string& vTipo, int vInicio,
                                                                         int vFim);

// A statement as the log shows it, on one line: each '?' marker outside quotes replaced by the
// next literal, already written as it is to appear ("'12,5'", "60011").
std::string statementForLog(std::string_view sql, const std::vector<std::string>& literals);
// A value's text form in single quotes, quotes inside doubled.
std::string quotedText(const db::Value& v);

// A stored formula's named parameters (":NAME" outside quoted text, "::" left alone) turned into
// '?' markers; `names` receives the name of each marker in order (upper case: one name used twice
// is one parameter).
std::string formulaMarkers(std::string_view formula, std::vector<std::string>& names);

// Remote methods of this part of the domain (its table: methods.cpp).
bool SincronizarCotacao_new(server::Call& call, const server::JsonValue& JSONConferenciaSaida);
bool SincronizarCompra(server::Call& call, const server::JsonValue& JSONCompra);
bool SincronizarEspelho(server::Call& call, const server::JsonValue& JSONEspelho_Preenchido);
bool F_Movimenta_Numero_de_Serie(server::Call& call, db::Connection& vConexao, const std::string& vNREG_NUMERO_SERIE, const std::string& vTIPO_MOV, const std::string& vID, const std::string& vCD_ESTOQUE, const std::string& vCD_CLIENTE, const std::string& vCHAVE, const std::string& vSEQUENCIA, const std::string& vTIPO, const std::string& vCD_OPERADOR, const std::string& vOBSERVACAO, const std::string& vNR_LOTE, const std::string& vNREG_CONF, const std::string& vCD_ITENS_PROD, const std::string& vNREG_ENDERECAMENTO, const std::string& vNREG_ENDERECAMENTO_SAIDA, const std::string& vCD_OPERADOR_SAIDA_CTL, const std::string& vCHAVE_DEST_CTL, const std::string& vSEQ_DEST_CTL);
std::string F_Gera_Lote(server::Call& call, const std::string& CodProduto);

}  // namespace syncservice::methods
