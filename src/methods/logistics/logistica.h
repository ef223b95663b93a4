#pragma once
// Logistics: what the carriers' drivers download (carriers, their vehicles, the deliveries
// designated to them with items and volumes, the deliveries' customers and suppliers). The
// uploads (finished deliveries, failed attempts, odometer readings) and the designation by bar
// code are remote methods of TServerMethods1 defined beside these.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "server/call.h"
#include "transfer/utCliente.h"
#include "transfer/utFornecedor.h"
#include "transfer/utLogistica.h"
#include "transfer/utTransportadora.h"
#include "transfer/utVeiculoTransportadora.h"

namespace syncservice::methods {

// Every active carrier with a password for the logistics application, password included (the
// devices check the sign-in themselves). vData and vCd_Transportadora are not used.
std::unique_ptr<transfer::TListaTransportadora> GetListaTransportadora(server::Call& call,
                                                                       const std::string& vData,
                                                                       const std::string& vCd_Transportadora,
                                                                       const std::string& vTipo, int vInicio, int vFim);
// The vehicles of the carrier's drivers.
std::unique_ptr<transfer::TListaVeiculoTransportadora> GetListaVeiculoTransportadora(
    server::Call& call, const std::string& vData, const std::string& vCd_Transportadora,
    const std::string& vTipo, int vInicio, int vFim);
// The deliveries designated to the carrier with their items and volumes. The deliveries of a
// page are marked as sent once the page is complete, in a short transaction of their own.
std::unique_ptr<transfer::TListaLogistica> GetListaLogistica(server::Call& call, const std::string& vData,
                                                             const std::string& vCd_Transportadora,
                                                             const std::string& vTipo, int vInicio, int vFim);
// The customers of the carrier's designated deliveries, with all their addresses.
std::unique_ptr<transfer::TListaCliente> GetListaClienteLogistica(server::Call& call, const std::string& vData,
                                                                  const std::string& vCd_Transportadora,
                                                                  const std::string& vTipo, int vInicio, int vFim);
// The suppliers of the goods of the carrier's designated deliveries.
std::unique_ptr<transfer::TListaFornecedor> GetListaFornecedorLogistica(server::Call& call,
                                                                        const std::string& vData,
                                                                        const std::string& vCd_Transportadora,
                                                                        const std::string& vTipo, int vInicio,
                                                                        int vFim);

// The item view a sale type reads its document lines from: "V" counter sales, "O" budgets, "T"
// (and "TR") stock transfers, anything else the stock exits' view.
std::string_view itemView(std::string_view vTipoVenda);

// `sql` with its '?' markers (outside quoted literals) replaced, in order, by the values as
// quoted SQL literals (quotes inside doubled). Throws std::logic_error when the counts differ.
std::string quoteMarkers(std::string_view sql, std::initializer_list<std::string_view> values);

// Remote methods of this part of the domain (its table: methods.cpp).
bool SincronizarLogistica(server::Call& call, const server::JsonValue& JSONLogistica);
bool SincronizarLogisticaAusencia(server::Call& call, const server::JsonValue& JSONLogisticaAusencia);
bool SincronizarKM_Informado(server::Call& call, const server::JsonValue& JSONKM_Informado);
std::string RetornaSQLItensLogistica(server::Call& call, const std::string& vCdLogistica, const std::string& vTipoVenda, const std::string& vNrVenda);
std::string DesignaLogisticaTransportadora(server::Call& call, const std::string& vCdTransportadora, const std::string& vChave);

}  // namespace syncservice::methods
