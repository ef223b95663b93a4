#pragma once
// How a domain declares its remote methods: one function per domain (src/methods/<domain>/
// methods.cpp) adds each of them to the catalogue with its wire name and parameter names; the
// parameters' kinds and the result's form follow from the function's own signature (catalogue.h).
// Aliases stand beside their method.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/call.h"
#include "server/catalogue.h"
#include "server/download_frame.h"

namespace syncservice::methods {

using server::Access;

// The parameter names of the download signatures.
inline constexpr const char* kStandard[] = {"vData", "vCd_Operador", "vTipo", "vInicio", "vFim"};
inline constexpr const char* kCarrier[] = {"vData", "vCd_Transportadora", "vTipo", "vInicio", "vFim"};
inline constexpr const char* kDataOperador[] = {"vData", "vCd_Operador"};
inline constexpr const char* kModulo[] = {"vModulo"};
inline constexpr const char* kImagemProduto[] = {"vCd_Operador", "vTipo", "vInicio", "vFim"};
inline constexpr const char* kHistoricoPedido[] = {"vData", "vCd_Operador", "vCd_Cliente", "vTipo", "vInicio", "vFim"};
inline constexpr const char* kHistoricoItens[] = {"vData", "vCd_Operador", "vCd_Cliente"};
inline constexpr const char* kOrdemServico[] = {"vData", "vCd_Operador", "vTipo", "vCdOrdemServico", "vInicio", "vFim"};
inline constexpr const char* kColeta[] = {"vData", "vCd_Operador", "vTipoColeta", "vTipo", "vInicio", "vFim"};

// A download: GetJSONLista<entity> answers the list that `build` (GetLista<entity>) makes as JSON
// through `toJson`. GetLista<entity> is the same method under its builder's name: remotely the
// list object travels as the wrapper's JSON.
template <class List, class... P, std::size_t N>
void addList(server::Catalogue& c, const std::string& entity, std::unique_ptr<List> (*build)(server::Call&, P...),
             void (*toJson)(const List*, std::string&), const char* const (&names)[N]) {
    static_assert(N == sizeof...(P), "one parameter name per parameter");
    c.addCallable<server::Call, server::JsonValue, P...>(
         "GetJSONLista" + entity,
         [build, toJson](server::Call& call, P... p) {
             return server::listJson(build(call, std::forward<P>(p)...), toJson);
         },
         std::vector<std::string>(names, names + N))
        .alias("GetLista" + entity);
}

}  // namespace syncservice::methods
