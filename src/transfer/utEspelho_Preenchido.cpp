/*
 * Parses an uploaded receiving-check document via unmarshal under the given limits; the caller
 * owns the resulting list.
 */
#include "transfer/utEspelho_Preenchido.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaEspelho_Preenchido> JSONToEspelho_Preenchido(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaEspelho_Preenchido>(json, limits);
}

}  // namespace syncservice::transfer
