// Remote methods whose domain is not built yet. Each answers "<Method> is not available yet"
// (the dispatcher names the method that was called). To build one, delete its line here and define
// the method in its domain's source file.
#include "server/server_methods.h"

namespace syncservice::server {

using M = TServerMethods1;

JsonValue M::GetJSONListaOperadorTecnica(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaServico(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaTransportadora(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaClienteLogistica(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaLogistica(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaFornecedorLogistica(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaVeiculoTransportadora(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaOrdemServico(const std::string&, const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
bool M::SincronizarApropriacao(const JsonValue&) { notAvailable(); }
bool M::SincronizarFotos(const JsonValue&) { notAvailable(); }
bool M::SincronizarLogistica(const JsonValue&) { notAvailable(); }
bool M::SincronizarLogisticaAusencia(const JsonValue&) { notAvailable(); }
bool M::SincronizarKM_Informado(const JsonValue&) { notAvailable(); }
Stream M::GerarPDF(const std::string&, const std::string&, const std::string&, const std::string&, std::int64_t&) { notAvailable(); }
std::string M::RetornaSQLItensLogistica(const std::string&, const std::string&, const std::string&) { notAvailable(); }
std::string M::DesignaLogisticaTransportadora(const std::string&, const std::string&) { notAvailable(); }
JsonValue M::RetornaSelect(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&, const std::string&) { notAvailable(); }

}  // namespace syncservice::server
