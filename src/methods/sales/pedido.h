#pragma once
// Order upload and cancellation: SincronizarPedido and CancelaPedido (members of TServerMethods1,
// defined in pedido.cpp) and the header totals they recalculate.
#include <cstdint>
#include <string_view>

#include "server/server_methods.h"

namespace syncservice::methods {

// The freight term of a quotation's net total: deducted (-|v|) when the quotation's
// TIPO_COLETA_REC is "C", added (|v|) otherwise; 0 stays 0.
double VerificaValorFrete(std::string_view tipoColetaRec, double vValor);

// Recalculates and stores the header totals of the document of kind vTipo ("C", "V" or "O"; any
// other kind is left alone) from its product and service totals, inside the caller's
// transaction. Throws when the header row does not exist.
void AtualizaValoresTabelas(server::TServerMethods1& m, std::string_view vTipo, std::int64_t vCodigo);

}  // namespace syncservice::methods
