#pragma once
// Stock counting: the open inventories with their items and bar codes for the counters' devices.
// The counting updates (SincronizarInventario, AtualizaProdutoInventario,
// RetornaQtdProdutoInventario) are remote methods of TServerMethods1 defined beside these.
#include <memory>
#include <string>

#include "server/call.h"
#include "transfer/utInventario.h"
#include "transfer/utInventario_barra.h"

namespace syncservice::methods {

// The open inventories that hold items, by number, each with all its items by product name.
// vData and vCd_Operador are not used: every counter sees every open inventory.
std::unique_ptr<transfer::TListaInventario> GetListaInventario(server::Call& call, const std::string& vData,
                                                               const std::string& vCd_Operador,
                                                               const std::string& vTipo, int vInicio, int vFim);
// Every bar code and package bar code of the products of the open inventories. Never paged:
// "T" counts, any other mode returns all rows.
std::unique_ptr<transfer::TListaInventario_barra> GetListaInventario_barra(server::Call& call,
                                                                           const std::string& vData,
                                                                           const std::string& vCd_Operador,
                                                                           const std::string& vTipo, int vInicio,
                                                                           int vFim);

// Remote methods of this part of the domain (its table: methods.cpp).
bool SincronizarInventario(server::Call& call, const server::JsonValue& JSONInventario_Conferido);
bool AtualizaProdutoInventario(server::Call& call, const std::string& vNreg, const std::string& vNrInventario, const std::string& vCdProduto, const std::string& vQuantidade);
bool RetornaQtdProdutoInventario(server::Call& call, const std::string& vCodigoBusca, const std::string& vNrInventario);

}  // namespace syncservice::methods
