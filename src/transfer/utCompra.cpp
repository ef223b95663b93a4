/*
 * Parses an uploaded purchase document through unmarshal with the caller's limits, handing back
 * sole ownership.
 */
#include "transfer/utCompra.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaCompra> JSONToCompra(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaCompra>(json, limits);
}

}  // namespace syncservice::transfer
