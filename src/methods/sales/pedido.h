#pragma once
// Order upload and cancellation: SincronizarPedido and CancelaPedido (members of TServerMethods1,
// defined in pedido.cpp) and the header totals they recalculate.
#include <cstdint>
#include <string_view>

#include "server/call.h"

namespace syncservice::methods {

// The freight term of a quotation's net total: deducted (-|v|) when the quotation's
// TIPO_COLETA_REC is "C", added (|v|) otherwise; 0 stays 0.
double VerificaValorFrete(std::string_view tipoColetaRec, double vValor);

// Recalculates and stores the header totals of the document of kind vTipo ("C", "V" or "O"; any
// other kind is left alone) from its product and service totals, inside the caller's
// transaction. Throws when the header row does not exist.
void AtualizaValoresTabelas(server::Call& call, std::string_view vTipo, std::int64_t vCodigo);

// Remote methods of this part of the domain (its table: methods.cpp).
bool SincronizarPedido(server::Call& call, const server::JsonValue& JSONPedido, std::int64_t& vCodigoRetorno);
bool CancelaPedido(server::Call& call, const std::string& vTipo, const std::string& vCodigo, const std::string& vSeq, const std::string& vStatus, const std::string& vOperador, const std::string& vObservacao);

}  // namespace syncservice::methods
