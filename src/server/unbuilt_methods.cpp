// Remote methods whose domain is not built yet. Each answers "<Method> is not available yet"
// (the dispatcher names the method that was called). To build one, delete its line here and define
// the method in its domain's source file.
#include "server/server_methods.h"

namespace syncservice::server {

using M = TServerMethods1;

JsonValue M::GetJSONListaOperadorTecnica(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaServico(const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
JsonValue M::GetJSONListaOrdemServico(const std::string&, const std::string&, const std::string&, const std::string&, int, int) { notAvailable(); }
bool M::SincronizarApropriacao(const JsonValue&) { notAvailable(); }
bool M::SincronizarFotos(const JsonValue&) { notAvailable(); }

}  // namespace syncservice::server
