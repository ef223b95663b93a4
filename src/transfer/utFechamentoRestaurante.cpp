/*
 * Parses uploaded bill-closing requests by forwarding the text and limits to unmarshal; ownership
 * passes to the caller.
 */
#include "transfer/utFechamentoRestaurante.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaFechamentoRestaurante> JSONToFechamentoRestaurante(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaFechamentoRestaurante>(json, limits);
}

}  // namespace syncservice::transfer
