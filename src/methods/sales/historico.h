#pragma once
// Order history downloads: the recent documents of the operator's customers with their items, and
// the items of the listed counter sales and budgets still to deliver or returned.
#include <memory>
#include <string>

#include "server/call.h"
#include "transfer/utHistorico_Itens.h"
#include "transfer/utHistorico_Pedido.h"

namespace syncservice::methods {

// Per customer the five counter sales, five budgets and five open quotations with the highest
// codes (closed sales and budgets within the history period), in the standard download modes
// (rows numbered in LINHA_SYNC). vCd_Cliente "" or "null": every customer of the operator. Replaces
// the session's list of history documents with those of this call (emptied by a count too).
std::unique_ptr<transfer::TListaHistorico_Pedido> GetListaHistorico_Pedido(
    server::Call& call, const std::string& vData, const std::string& vCd_Operador,
    const std::string& vCd_Cliente, const std::string& vTipo, int vInicio, int vFim);

// The items still to deliver or returned of the counter sales and budgets of the session's list of
// history documents (quotations are skipped); null when the list holds none. The arguments are not
// used.
std::unique_ptr<transfer::TListaHistorico_Itens> GetListaHistorico_Itens(server::Call& call,
                                                                         const std::string& vData,
                                                                         const std::string& vCd_Operador,
                                                                         const std::string& vCd_Cliente);

}  // namespace syncservice::methods
